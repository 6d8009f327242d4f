#include "services/ini_file.h"

#include "platform/win/profile.h"
#include "platform/win/text.h"

namespace {

win::WideString Wide(const char* text) {
  if (!text) return {};
  int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (n <= 0) return {};
  win::WideString out(static_cast<std::size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), n);
  out.resize(static_cast<std::size_t>(n - 1));
  return out;
}

}  // namespace

win::WideString TIniFileW::ReadString(const char* section, const char* key,
                                      const char* defaultText) const {
  win::WideString s = Wide(section), k = Wide(key), d = Wide(defaultText);
  WCHAR buffer[kLanguageValueBuffer];
  DWORD n = GetPrivateProfileStringW(s.c_str(), k.c_str(), d.c_str(), buffer, kLanguageValueBuffer,
                                     path_.c_str());
  return win::WideString(buffer, n);
}

int TIniFileW::ReadInteger(const char* section, const char* key, int defaultValue) const {
  win::WideString s = Wide(section), k = Wide(key);
  return static_cast<int>(GetPrivateProfileIntW(s.c_str(), k.c_str(), defaultValue, path_.c_str()));
}

win::WideString LanguageFilePath(const std::string& programPath, const char* fileName) {
  if (programPath.empty() || !fileName) return {};
  std::string path = programPath + "\\Lang\\" + fileName;
  if (path.size() >= MAX_PATH) return {};
  return Wide(path.c_str());
}
