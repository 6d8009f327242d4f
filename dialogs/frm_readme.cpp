#include "dialogs/frm_readme.h"

#include <string>
#include <vector>

#include "dialogs/dialog_support.h"
#include "platform/win/file.h"
#include "platform/win/format_message.h"
#include "platform/win/handle.h"
#include "platform/win/message_box.h"
#include "services/reg_func.h"

using namespace vcl;

TfrmReadme::TfrmReadme(TComponent* owner) : TForm(owner) {
  Name = "frmReadme";
  Caption = u"Readme.txt";
  BorderStyle = bsSizeable;
  Position = poScreenCenter;
  Width = 774;
  Height = 745;
  RichEdit1 = dialogs::AddNamed<TRichEdit>(this, "RichEdit1");
  RichEdit1->SetBounds(0, 0, ClientWidth, ClientHeight);
  RichEdit1->Anchors = akLeft | akTop | akRight | akBottom;
  RichEdit1->ScrollBars = ssVertical;
  RichEdit1->ReadOnly = true;
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](TObject* s) { FormResize(s); };
  // Fixed for the connection: a later change of the data directory is seen at the next one.
  if (g_RegFunc) readmePath_ = g_RegFunc->DataDirectory() + "\\" + kReadmeFileName;
}

TfrmReadme::~TfrmReadme() { CloseStream(); }

void TfrmReadme::CloseStream() {
  if (stream_ != INVALID_HANDLE_VALUE) CloseHandle(stream_);
  stream_ = INVALID_HANDLE_VALUE;
}

bool TfrmReadme::OpenReadme() {
  if (readmePath_.empty() || GetFileAttributesA(readmePath_.c_str()) == INVALID_FILE_ATTRIBUTES) {
    MessageBoxA(nullptr, "File Not Found !!!", "", MB_OK);
    dialogs::LogError(readmePath_ + " not found !!!");
    return false;
  }
  CloseStream();
  stream_ = CreateFileA(readmePath_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (stream_ == INVALID_HANDLE_VALUE) {
    std::string text = readmePath_ + " failed to open !!!";
    dialogs::LogError(text);
    MessageBoxA(nullptr, text.c_str(), "Quorvane", MB_OK);
    return false;
  }
  return true;
}

bool TfrmReadme::ReadReadme(std::size_t count, char* buffer) {
  std::size_t done = 0;
  DWORD error = 0;
  if (SetFilePointer(stream_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) error = GetLastError();
  while (!error && done < count) {
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 20));
    if (!ReadFile(stream_, buffer + done, want, &got, nullptr)) {
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    done += got;
  }
  if (error) {
    std::string text = win::SystemMessageText(error);
    MessageBoxA(nullptr, text.empty() ? "Read error" : text.c_str(), "File Error", MB_OK);
    return false;
  }
  return done == count;
}

void TfrmReadme::FormShow(TObject*) {
  if (!OpenReadme()) return;
  DWORD high = 0;
  DWORD size = GetFileSize(stream_, &high);
  if (size == INVALID_FILE_SIZE || high != 0) {
    MessageBoxA(nullptr, "Read error", "File Error", MB_OK);
    return;
  }
  std::vector<char> buffer(size);
  // What was read is shown even when the read stopped short.
  ReadReadme(buffer.size(), buffer.data());
  RichEdit1->SetTextBuf(std::string_view(buffer.data(), buffer.size()));
}

void TfrmReadme::FormClose(TObject*, TCloseAction&) { CloseStream(); }

void TfrmReadme::FormResize(TObject*) { RichEdit1->Repaint(); }
