// Private memory by pages. VirtualAlloc hands out zeroed memory that the host
// only backs when a page is first touched, so a large reservation costs nothing
// until it is used. Thread-safe. A test can make VirtualAlloc fail through
// win::SetFileFault with the operation name "VirtualAlloc".
#pragma once

#include "platform/win/types.h"

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_DECOMMIT = 0x4000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
// Back the range with large pages where the host has them. Pages are still
// backed only when touched; a host without large pages hands out small ones.
inline constexpr DWORD MEM_LARGE_PAGES = 0x20000000;

inline constexpr DWORD PAGE_NOACCESS = 0x01;
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;

// Only fresh allocations (address null) are supported; null with
// ERROR_NOT_ENOUGH_MEMORY or ERROR_INVALID_PARAMETER on failure.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// MEM_RELEASE with size 0 frees a whole allocation; MEM_DECOMMIT gives pages
// back and leaves them zeroed. False with ERROR_INVALID_PARAMETER otherwise.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
