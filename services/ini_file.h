// TIniFileW: the reader of one language file (see platform/win/profile.h for
// the file rules). Look-ups never fail: a missing file, section or key gives
// the caller's default. Values are cut to 255 characters.
#pragma once

#include <string>

#include "platform/win/types.h"
#include "platform/win/wide.h"

class TIniFileW {
 public:
  explicit TIniFileW(win::WideString path) : path_(std::move(path)) {}
  explicit TIniFileW(const WCHAR* path) : path_(path ? path : u"") {}
  TIniFileW(const TIniFileW&) = delete;
  TIniFileW& operator=(const TIniFileW&) = delete;

  // section, key and default are 8-bit texts in the system code page.
  win::WideString ReadString(const char* section, const char* key, const char* defaultText) const;
  int ReadInteger(const char* section, const char* key, int defaultValue) const;

  const win::WideString& Path() const { return path_; }

 private:
  win::WideString path_;
};

inline constexpr DWORD kLanguageValueBuffer = 256;  // wide characters, terminator included

// programPath + "\Lang\" + fileName as wide text; empty (every look-up gives
// its default) when the program path is empty or the path would not fit MAX_PATH.
win::WideString LanguageFilePath(const std::string& programPath, const char* fileName);
