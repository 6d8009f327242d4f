// Code-page conversions and the lstr* helpers. The system code page (CP_ACP,
// also CP_OEMCP and CP_THREAD_ACP) is UTF-8; 28591 is Latin-1.
#pragma once

#include "platform/win/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_LATIN1 = 28591;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;

UINT GetACP();

// srcLen -1: src is zero-terminated and the terminator is converted too.
// dstLen 0: returns the size needed. A destination that is too small gets
// nothing; the result is 0 with ERROR_INSUFFICIENT_BUFFER. Invalid input
// becomes U+FFFD (or, with MB_ERR_INVALID_CHARS, fails with
// ERROR_NO_UNICODE_TRANSLATION).
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen);
// Characters Latin-1 cannot hold become defaultChar (or '?') and set *usedDefault.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefault);

inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

int lstrlenA(LPCSTR text);
int lstrlenW(LPCWSTR text);
// Copies at most max - 1 characters and always terminates (max > 0).
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max);
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max);
int lstrcmpA(LPCSTR a, LPCSTR b);
int lstrcmpW(LPCWSTR a, LPCWSTR b);
// Without regard to (ASCII) case.
int lstrcmpiA(LPCSTR a, LPCSTR b);
int lstrcmpiW(LPCWSTR a, LPCWSTR b);
