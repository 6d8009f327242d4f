#include "dialogs/dialog_support.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/vcl/caption_fit.h"
#include "platform/win/debug.h"
#include "platform/win/help.h"
#include "services/common.h"
#include "services/reg_func.h"

namespace dialogs {

std::string ProgramPath() {
  if (!g_RegFunc) return {};
  char buffer[MAX_PATH] = {};
  g_RegFunc->GetProgramPath(buffer, sizeof buffer);
  return buffer;
}

win::WideString LanguagePath(const char* fileName) { return LanguageFilePath(ProgramPath(), fileName); }

int FitButtonRow(const std::vector<vcl::TControl*>& row, bool keepRight) {
  if (row.empty()) return 0;
  const int left = row.front()->Left;
  const int right = row.back()->Right();
  std::vector<int> gaps;
  for (std::size_t i = 1; i < row.size(); ++i) gaps.push_back(row[i]->Left - row[i - 1]->Right());
  int width = 0;
  for (std::size_t i = 0; i < row.size(); ++i) {
    row[i]->Width = std::max<int>(row[i]->Width, vcl::CaptionWidth(*row[i]));
    width += row[i]->Width + (i < gaps.size() ? gaps[i] : 0);
  }
  int x = keepRight ? right - width : left;
  for (std::size_t i = 0; i < row.size(); ++i) {
    row[i]->Left = x;
    x += row[i]->Width + (i < gaps.size() ? gaps[i] : 0);
  }
  return width;
}

std::string HelpPath() {
  std::string path = ProgramPath();
  if (path.empty()) return {};
  return path + "\\" + kHelpFileName;
}

void OpenHelp(const std::string& helpFile, int context) {
  WinHelpA(nullptr, helpFile.c_str(), HELP_CONTEXT, static_cast<ULONG_PTR>(context));
}

namespace {
std::mutex g_observerMutex;
std::function<void(const std::string&)> g_errorObserver;
}  // namespace

void SetErrorObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard<std::mutex> lock(g_observerMutex);
  g_errorObserver = std::move(observer);
}

void LogError(const std::string& text) {
  if (g_Common) g_Common->LogError(text);
  std::lock_guard<std::mutex> lock(g_observerMutex);
  if (g_errorObserver) g_errorObserver(text);
}

void Trace(const char* text) { OutputDebugStringA(text); }

win::WideString FormatIntegers(const win::WideString& format, std::initializer_list<long long> values) {
  win::WideString out;
  auto next = values.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    char16_t c = format[i];
    if (c == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if (format[i + 1] == u'd' && next != values.end()) {
        out += win::Utf8ToUtf16(std::to_string(*next++));
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

int LeadingNumber(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(p, &end, 10);
  if (end == p) return 0;
  if (errno == ERANGE || v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

int LeadingNumber(const win::WideString& text) { return LeadingNumber(win::Utf16ToUtf8(text)); }

void DrawProductLogo(vcl::TBitmap* bitmap) {
  using namespace vcl;
  bitmap->SetSize(225, 81);
  TCanvas* c = bitmap->Canvas;
  c->Brush->Color = RGB(24, 60, 120);
  c->FillRect(Rect(0, 0, 225, 81));
  // A vane: three blades around a hub.
  c->Pen->Color = clWhite;
  c->Brush->Color = RGB(240, 190, 40);
  c->Ellipse(14, 18, 58, 62);
  c->Pen->Width = 3;
  c->MoveTo(36, 40);
  c->LineTo(36, 10);
  c->MoveTo(36, 40);
  c->LineTo(62, 56);
  c->MoveTo(36, 40);
  c->LineTo(10, 56);
  c->Pen->Width = 1;
  c->Brush->Style = bsClear;
  c->Font->Size = 18;
  c->Font->Style = fsBold;
  c->Font->Color = clWhite;
  c->TextOut(70, 22, u"Quorvane");
  c->Font->Size = 8;
  c->Font->Style = 0;
  c->TextOut(72, 56, u"spam filter");
}

}  // namespace dialogs
