#include "host/registry_text.h"

#include <cctype>
#include <vector>

namespace host {
namespace {

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string RootName(HKEY root) {
  if (root == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (root == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  return "HKEY_CURRENT_USER";
}

// The registry offers no value enumeration, so the export text tells
// whether a key still holds values: its section has lines of its own.
bool HasValues(HKEY root, const std::string& key) {
  const std::string text = Lower(win::RegistryText());
  const std::string header = std::string("[").append(Lower(RootName(root) + "\\" + key)).append("]");
  std::string::size_type at = 0;
  while ((at = text.find(header, at)) != std::string::npos) {
    if (at == 0 || text[at - 1] == '\n') break;
    at += header.size();
  }
  if (at == std::string::npos) return false;
  std::string::size_type line = text.find('\n', at);
  while (line != std::string::npos && line + 1 < text.size()) {
    std::string::size_type end = text.find('\n', line + 1);
    std::string next = text.substr(line + 1, end == std::string::npos ? end : end - line - 1);
    if (!next.empty() && next.back() == '\r') next.pop_back();
    if (next.empty() || next[0] == '[') return false;
    return true;
  }
  return false;
}

bool IsEmptyKey(HKEY root, const std::string& key) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
  char name[MAX_PATH];
  DWORD size = sizeof name;
  bool hasSubKey =
      RegEnumKeyExA(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_NO_MORE_ITEMS;
  RegCloseKey(k);
  return !hasSubKey && !HasValues(root, key);
}

}  // namespace

std::optional<std::string> ReadString(HKEY root, const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  std::optional<std::string> result;
  if (RegQueryValueExA(k, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    std::vector<char> data(size + 1, '\0');
    if (RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
        ERROR_SUCCESS) {
      result = std::string(data.data());
    }
  }
  RegCloseKey(k);
  return result;
}

std::optional<DWORD> ReadDword(HKEY root, const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, value = 0, size = sizeof value;
  LSTATUS status = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(k);
  if (status != ERROR_SUCCESS || type != REG_DWORD) return std::nullopt;
  return value;
}

bool WriteString(HKEY root, const std::string& key, const char* name, const std::string& value) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &k, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LSTATUS status = RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1));
  RegCloseKey(k);
  return status == ERROR_SUCCESS;
}

bool WriteDword(HKEY root, const std::string& key, const char* name, DWORD value) {
  HKEY k = nullptr;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                      &k, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LSTATUS status = RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                                  sizeof value);
  RegCloseKey(k);
  return status == ERROR_SUCCESS;
}

void DeleteValue(HKEY root, const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_WRITE, &k) != ERROR_SUCCESS) return;
  RegDeleteValueA(k, name);
  RegCloseKey(k);
}

void DeleteEmptyKeys(HKEY root, std::string key, const std::string& stop) {
  while (!key.empty() && key != stop && IsEmptyKey(root, key)) {
    if (RegDeleteKeyA(root, key.c_str()) != ERROR_SUCCESS) return;
    std::string::size_type slash = key.rfind('\\');
    if (slash == std::string::npos) return;
    key.resize(slash);
  }
}

}  // namespace host
