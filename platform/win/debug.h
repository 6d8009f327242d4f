// The system debug output. Texts go to one trace sink that tests can read
// back; with QV_DEBUG_OUTPUT=stderr in the environment they go to stderr too.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

void OutputDebugStringA(LPCSTR text);
void OutputDebugStringW(LPCWSTR text);

namespace win {

// Everything written since the last clear (UTF-8). Only the most recent
// megabyte is kept, so a long run does not grow without bound.
std::string DebugOutputText();
void ClearDebugOutput();
// Also called with each text as it is written; null removes it.
void SetDebugOutputSink(std::function<void(std::string_view)> sink);

}  // namespace win
