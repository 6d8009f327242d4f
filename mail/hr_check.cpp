#include "mail/hr_check.h"

#include <cstdio>
#include <string>

#include "platform/win/message_box.h"

HRESULT HrCheck(HRESULT hr, const char* call, const char* file, int line) {
  if (SUCCEEDED(hr)) return hr;
  char result[32];
  std::snprintf(result, sizeof result, "0x%08X", static_cast<unsigned>(hr));
  std::string text = std::string(call) + "\n" + result + "\n" + file + ":" + std::to_string(line);
  if (MessageBoxA(nullptr, text.c_str(), "HRCHECK: ", MB_OKCANCEL | MB_ICONERROR) == IDCANCEL) {
    throw HrCheckAbandoned();
  }
  return hr;
}
