// Wide text is UTF-16 (WCHAR is char16_t); the system code page is UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

namespace win {

using WideString = std::u16string;

// Invalid input becomes U+FFFD; nothing is dropped silently.
std::string Utf16ToUtf8(std::u16string_view text);
WideString Utf8ToUtf16(std::string_view text);

// Length of a zero-terminated wide text; 0 for null.
std::size_t WideLength(const WCHAR* text);

}  // namespace win
