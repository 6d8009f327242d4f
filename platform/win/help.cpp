#include "platform/win/help.h"

#include <mutex>

#include "platform/win/wide.h"

namespace win {
namespace {

std::mutex g_mutex;
HelpHandler g_handler;
std::vector<HelpRequest> g_recorded;

BOOL Request(HelpRequest request) {
  HelpHandler handler;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_recorded.push_back(request);
    handler = g_handler;
  }
  return (!handler || handler(request)) ? TRUE : FALSE;
}

}  // namespace

void SetHelpHandler(HelpHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

std::vector<HelpRequest> RecordedHelpRequests() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_recorded;
}

void ClearRecordedHelpRequests() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorded.clear();
}

}  // namespace win

BOOL WinHelpA(HWND, LPCSTR helpFile, UINT command, ULONG_PTR data) {
  return win::Request({helpFile ? helpFile : "", command, data});
}

BOOL WinHelpW(HWND, LPCWSTR helpFile, UINT command, ULONG_PTR data) {
  return win::Request({helpFile ? win::Utf16ToUtf8(helpFile) : std::string(), command, data});
}
