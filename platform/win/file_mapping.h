// File mappings: shared memory over a file (or over anonymous memory when the
// file handle is INVALID_HANDLE_VALUE). A named mapping object is one object in
// the process: a second CreateFileMappingA of the same name returns a new handle
// to it (last error ERROR_ALREADY_EXISTS), and every view of it sees the same
// bytes, which are the file's bytes. A maximum size above the file's size grows
// the file with zeros. A view keeps its mapping object alive after the handle is
// closed, as on Windows. Thread-safe. Tests make the calls fail through
// win::SetFileFault with the operation names "CreateFileMapping",
// "MapViewOfFile" and "UnmapViewOfFile".
#pragma once

#include "platform/win/types.h"
#include "platform/win/virtual_memory.h"

inline constexpr DWORD FILE_MAP_COPY = 0x0001;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// protect: PAGE_READONLY or PAGE_READWRITE. Size 0: the file's current size
// (an empty file cannot be mapped). Null on failure, with the last error set.
HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);

// A view of bytes (0: to the end of the object) from the offset, which must be
// a multiple of 65536. FILE_MAP_WRITE needs a PAGE_READWRITE object. Null on failure.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes);

// Only the address MapViewOfFile returned unmaps; anything else fails with
// ERROR_INVALID_PARAMETER.
BOOL UnmapViewOfFile(LPCVOID baseAddress);

// Writes the view's changed pages to the file (bytes 0: to the end of the view).
BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes);
