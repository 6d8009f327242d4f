// Private-profile (INI) files: "[section]" lines with "key=value" lines below.
// Sections and keys match without regard to case; the first occurrence of a
// section, and of a key within it, wins. Lines starting with ';' are comments.
// Files are UTF-16LE with a byte-order mark, UTF-8 (with or without a mark),
// or other 8-bit text, which is read as Latin-1 when it is not valid UTF-8.
// Names are Windows paths (paths.h); the file is read afresh at every call.
#pragma once

#include <string>
#include <vector>

#include "platform/win/types.h"

// Copies the value (or the default) into buffer, cut to size - 1 characters
// and always terminated; returns the characters copied. With key null, the
// section's key names, each terminated, then one more NUL; with section null,
// the section names likewise.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultText, LPWSTR buffer,
                               DWORD size, LPCWSTR fileName);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultText, LPSTR buffer,
                               DWORD size, LPCSTR fileName);
// The value's leading decimal number (with sign, or 0x and hex digits); no
// digits give 0; a missing or empty value gives the default.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName);
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName);

namespace win {

// The parsed form of a profile file's bytes, for the readers and their fuzzer.
struct ProfileEntry {
  std::u16string key;
  std::u16string value;
};
struct ProfileSection {
  std::u16string name;
  std::vector<ProfileEntry> entries;
};
std::vector<ProfileSection> ParseProfile(const std::string& bytes);

}  // namespace win
