// Files and folders by Windows path (see paths.h). Share modes are enforced
// between the opens of this process, so "the file is held by someone else"
// fails as it would on Windows. Every call can be made to fail by a test
// through SetFileFault.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/win/types.h"

inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 0x1;
inline constexpr DWORD FILE_SHARE_WRITE = 0x2;
inline constexpr DWORD FILE_SHARE_DELETE = 0x4;
inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;
inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
inline constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x8;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
BOOL SetEndOfFile(HANDLE file);
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);
BOOL FlushFileBuffers(HANDLE file);
BOOL DeleteFileA(LPCSTR name);
BOOL DeleteFileW(LPCWSTR name);
// MOVEFILE_WRITE_THROUGH: returns only once the new name is on disk, the
// folder flushed; when that flush fails the result is FALSE with its error,
// though the file may already carry its new name.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL CreateDirectoryA(LPCSTR name, void* security);
BOOL CreateDirectoryW(LPCWSTR name, void* security);
BOOL RemoveDirectoryA(LPCSTR name);
DWORD GetFileAttributesA(LPCSTR name);
DWORD GetFileAttributesW(LPCWSTR name);
// Folder for temporary files, with a trailing backslash; returns its length.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
// A new empty file "<prefix up to 3 chars><hex>.tmp" in dir; returns the unique number, 0 on failure.
UINT GetTempFileNameA(LPCSTR dir, LPCSTR prefix, UINT unique, LPSTR out);

namespace win {

// A test's fault hook: called with the operation's name ("CreateFile", "ReadFile",
// "WriteFile", "SetEndOfFile", "FlushFileBuffers", "DeleteFile", "MoveFileEx",
// "CreateDirectory", "CreateFileMapping", "MapViewOfFile", "UnmapViewOfFile", "FlushFolder" (the
// folder flush of a write-through MoveFileEx, with the folder's path), ...) and the host path;
// a non-zero result makes the call fail with that error. Null removes the hook.
using FileFault = std::function<DWORD(std::string_view operation, std::string_view hostPath)>;
void SetFileFault(FileFault fault);
// The error to inject for an operation, or 0. For the platform's own use.
DWORD InjectedFileFault(std::string_view operation, std::string_view hostPath);

// A test's hook on how much of one WriteFile reaches the file: called with the
// host path and the bytes asked for; a result below that writes only so many
// bytes and then fails the call with ERROR_DISK_FULL (*written tells how many),
// as a disk that fills up part-way does. Null removes the hook.
using WriteLimit = std::function<DWORD(std::string_view hostPath, DWORD toWrite)>;
void SetWriteLimit(WriteLimit limit);

// The descriptor and host path behind a file handle (-1 / empty when unknown).
int FileDescriptor(HANDLE file);
std::string FileHostPath(HANDLE file);

// Creates the folder and its missing parents; true when it exists afterwards.
bool CreateDirectoryTree(std::string_view windowsPath);

}  // namespace win
