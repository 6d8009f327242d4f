#include "platform/win/message_box.h"

#include <mutex>

#include "platform/win/wide.h"

namespace win {
namespace {

std::mutex g_mutex;
MessageBoxHandler g_handler;
std::vector<MessageBoxRequest> g_recorded;

int Show(MessageBoxRequest request) {
  MessageBoxHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_recorded.push_back(request);
    handler = g_handler;
  }
  // The handler runs unlocked: it may block on a user or show further boxes.
  return handler ? handler(request) : DefaultMessageBoxAnswer(request.type);
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

int DefaultMessageBoxAnswer(UINT type) {
  static const std::vector<int> kButtons[] = {
      {IDOK}, {IDOK, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
      {IDYES, IDNO}, {IDRETRY, IDCANCEL}};
  UINT set = type & 0xF;
  if (set >= std::size(kButtons)) set = 0;
  const std::vector<int>& buttons = kButtons[set];
  UINT index = (type & 0xF00) >> 8;
  return index < buttons.size() ? buttons[index] : buttons[0];
}

std::vector<MessageBoxRequest> RecordedMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_recorded;
}

void ClearRecordedMessageBoxes() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorded.clear();
}

}  // namespace win

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  return win::Show({text ? text : "", caption ? caption : "Error", type});
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
  return win::Show({text ? win::Utf16ToUtf8(text) : std::string(),
                    caption ? win::Utf16ToUtf8(caption) : std::string("Error"), type});
}
