// The system's message texts for Windows error codes and COM results, and the
// local-memory calls that free what FormatMessage allocates.
#pragma once

#include <string>

#include "platform/win/types.h"

using HLOCAL = void*;

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0xFF;
inline constexpr DWORD LANG_NEUTRAL = 0x00;
inline constexpr DWORD SUBLANG_DEFAULT = 0x01;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD LMEM_FIXED = 0x0;
inline constexpr DWORD LMEM_ZEROINIT = 0x40;

inline constexpr DWORD MAKELANGID(DWORD primary, DWORD sub) { return (sub << 10) | primary; }

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL LocalFree(HLOCAL memory);

// Only FORMAT_MESSAGE_FROM_SYSTEM is served (inserts are never expanded). With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really an LPSTR* that receives a
// LocalAlloc'ed text. Returns the length of the text (which ends in CR LF), or
// 0 with ERROR_MR_MID_NOT_FOUND for a code without a text.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, void* arguments);
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, void* arguments);

namespace win {
// The text for a Windows error code or an HRESULT, without the closing CR LF;
// empty when there is none.
std::string SystemMessageText(DWORD code);
}  // namespace win
