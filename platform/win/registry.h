// The registry: a tree of keys and values under HKEY_CURRENT_USER,
// HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE, kept in memory and saved after
// every change to one text file in the registry-editor export format
// ("Windows Registry Editor Version 5.00", UTF-8). The file is written to a
// temporary file, flushed and renamed over the old one, so a crash leaves
// either the old or the new file. Key and value names are matched without
// regard to case. It is loaded at first use from $QV_REGISTRY_FILE, else
// $XDG_CONFIG_HOME/quorvane/registry.reg, else ~/.config/quorvane/registry.reg.
// "Volatile Environment" "APPDATA" of the current user is seeded when missing.
// All calls are thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/types.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using LSTATUS = LONG;
using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;
inline constexpr DWORD ERROR_KEY_DELETED = 1018;

// Every call returns ERROR_SUCCESS or the error. A change that is made in
// memory but cannot be saved returns ERROR_WRITE_FAULT (ERROR_ACCESS_DENIED
// when the file exists but could not be read at load, so it is never replaced).
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                        REGSAM access, void* security, PHKEY result, LPDWORD disposition);
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM access, void* security, PHKEY result, LPDWORD disposition);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
// Text values come back with their terminating NUL counted in *size. When data
// is too small, ERROR_MORE_DATA and *size is the size needed; nothing is written.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, BYTE* data,
                         LPDWORD size);
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, BYTE* data,
                         LPDWORD size);
// A text value is stored up to its first NUL; the size may or may not count the NUL.
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes a key that has no sub-keys.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes a key with all its sub-keys (subKey null or empty: the key's contents).
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);
// The index-th sub-key name (in name order); ERROR_NO_MORE_ITEMS past the end.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                      LPSTR keyClass, LPDWORD classSize, void* lastWrite);

namespace win {

// The file in use.
std::string RegistryFile();
// Switches to another file (empty: back to the default location) and loads it.
void SetRegistryFile(std::string hostPath);
// Forgets the in-memory tree and loads the file again, as a new process would.
void ReloadRegistry();

// The export text of the whole tree, and its parser. Parsing replaces the
// tree in memory (nothing is saved); lines it cannot read are skipped.
std::string RegistryText();
void LoadRegistryText(std::string_view text);

}  // namespace win
