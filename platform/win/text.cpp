#include "platform/win/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/win/wide.h"

namespace {

bool Utf8Page(UINT cp) {
  return cp == CP_ACP || cp == CP_OEMCP || cp == CP_THREAD_ACP || cp == CP_UTF8;
}

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

template <class C>
int Deliver(const std::basic_string<C>& out, C* dst, int dstLen) {
  if (dstLen == 0) return static_cast<int>(out.size());
  if (!dst || dstLen < 0 || static_cast<std::size_t>(dstLen) < out.size()) {
    Fail(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(out.begin(), out.end(), dst);
  return static_cast<int>(out.size());
}

char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

template <class C>
int Compare(const C* a, const C* b, bool noCase) {
  for (;; ++a, ++b) {
    auto x = static_cast<std::make_unsigned_t<C>>(*a);
    auto y = static_cast<std::make_unsigned_t<C>>(*b);
    if (noCase) {
      x = static_cast<decltype(x)>(x < 0x80 ? Lower(static_cast<char16_t>(x)) : x);
      y = static_cast<decltype(y)>(y < 0x80 ? Lower(static_cast<char16_t>(y)) : y);
    }
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

template <class C>
C* CopyN(C* dst, const C* src, int max) {
  if (!dst || max <= 0) return dst;
  int i = 0;
  for (; src && i < max - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

}  // namespace

UINT GetACP() { return CP_UTF8; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst,
                        int dstLen) {
  if (!src || srcLen < -1 || dstLen < 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = srcLen == -1 ? std::strlen(src) + 1 : static_cast<std::size_t>(srcLen);
  std::string_view in(src, n);
  std::u16string out;
  if (Utf8Page(codePage)) {
    out = win::Utf8ToUtf16(in);
    if ((flags & MB_ERR_INVALID_CHARS) && out.find(u'\uFFFD') != std::u16string::npos &&
        in.find("\xEF\xBF\xBD") == std::string_view::npos) {
      Fail(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else if (codePage == CP_LATIN1) {
    for (unsigned char c : in) out += static_cast<char16_t>(c);
  } else {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(out, dst, dstLen);
}

int WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR src, int srcLen, LPSTR dst, int dstLen,
                        LPCSTR defaultChar, BOOL* usedDefault) {
  if (usedDefault) *usedDefault = FALSE;
  if (!src || srcLen < -1 || dstLen < 0) {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = srcLen == -1 ? win::WideLength(src) + 1 : static_cast<std::size_t>(srcLen);
  std::u16string_view in(src, n);
  std::string out;
  if (Utf8Page(codePage)) {
    out = win::Utf16ToUtf8(in);
  } else if (codePage == CP_LATIN1) {
    for (char16_t c : in) {
      if (c < 0x100) {
        out += static_cast<char>(c);
      } else {
        out += defaultChar && *defaultChar ? *defaultChar : '?';
        if (usedDefault) *usedDefault = TRUE;
      }
    }
  } else {
    Fail(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Deliver(out, dst, dstLen);
}

int lstrlenA(LPCSTR text) { return text ? static_cast<int>(std::strlen(text)) : 0; }
int lstrlenW(LPCWSTR text) { return static_cast<int>(win::WideLength(text)); }
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int max) { return CopyN(dst, src, max); }
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) { return CopyN(dst, src, max); }
int lstrcmpA(LPCSTR a, LPCSTR b) { return Compare(a ? a : "", b ? b : "", false); }
int lstrcmpW(LPCWSTR a, LPCWSTR b) { return Compare(a ? a : u"", b ? b : u"", false); }
int lstrcmpiA(LPCSTR a, LPCSTR b) { return Compare(a ? a : "", b ? b : "", true); }
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Compare(a ? a : u"", b ? b : u"", true); }
