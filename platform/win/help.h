// WinHelp. The help viewer does not exist here: every request is recorded and
// handed to a replaceable handler (the window layer's, or a test's).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/types.h"

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTENTS = 0x0003;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_HELPONHELP = 0x0004;
inline constexpr UINT HELP_FINDER = 0x000B;
inline constexpr UINT HELP_KEY = 0x0101;

// TRUE unless the handler refuses the request.
BOOL WinHelpA(HWND owner, LPCSTR helpFile, UINT command, ULONG_PTR data);
BOOL WinHelpW(HWND owner, LPCWSTR helpFile, UINT command, ULONG_PTR data);

namespace win {

struct HelpRequest {
  std::string file;  // UTF-8, as given
  UINT command = 0;
  ULONG_PTR data = 0;
};

using HelpHandler = std::function<bool(const HelpRequest&)>;
void SetHelpHandler(HelpHandler handler);
std::vector<HelpRequest> RecordedHelpRequests();
void ClearRecordedHelpRequests();

}  // namespace win
