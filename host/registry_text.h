// Small helpers over the registry for the client's own keys.
#pragma once

#include <optional>
#include <string>

#include "platform/win/registry.h"

namespace host {

std::optional<std::string> ReadString(HKEY root, const std::string& key, const char* name);
std::optional<DWORD> ReadDword(HKEY root, const std::string& key, const char* name);
bool WriteString(HKEY root, const std::string& key, const char* name, const std::string& value);
bool WriteDword(HKEY root, const std::string& key, const char* name, DWORD value);
void DeleteValue(HKEY root, const std::string& key, const char* name);
// Deletes key and every parent up to (not including) stop while it holds
// neither sub-keys nor values.
void DeleteEmptyKeys(HKEY root, std::string key, const std::string& stop = "");

}  // namespace host
