#include "services/reg_func.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win/clock.h"
#include "platform/win/registry.h"
#include "platform/win/screen.h"
#include "services/data_paths.h"
#include "services/ini_file.h"

TRegFunc* g_RegFunc = nullptr;

namespace {

constexpr char kDataDirSuffix[] = "\\Hollentor\\Quorvane";
constexpr char kDefaultProgramPath[] = "C:\\Program Files\\Quorvane";
constexpr std::size_t kMaxFlagText = 4;  // longer Height or Width texts are bad

// The runtime's text-to-integer reading: blanks, a sign, leading digits; none gives 0.
int TextToInt(const std::string& text) {
  long v = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

// Text-to-double that ignores the process locale; no number gives 0.
double TextToDouble(const std::string& text) {
  const char* p = text.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '+') ++p;
  double v = 0;
  if (std::from_chars(p, text.c_str() + text.size(), v).ec != std::errc()) return 0;
  return v;
}

std::string DoubleText(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 13);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.0000000000000");
}

std::string IntText(int v) { return std::to_string(v); }

void CopyBounded(const std::string& text, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return;
  if (text.size() >= size) {
    buffer[0] = '\0';
    return;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
}

}  // namespace

TRegFunc::TRegFunc(const char* profileName) {
  if (!profileName || !*profileName) return;
  profileKey_ = std::string(kProductKey) + "\\" + ProfileFolderName(profileName);
  Load();
}

bool TRegFunc::WriteRegString(const std::string& keyPath, const char* valueName,
                              const std::string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  LSTATUS s = RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                             static_cast<DWORD>(text.size()));
  RegCloseKey(key);
  return s == ERROR_SUCCESS;
}

bool TRegFunc::ReadRegString(const std::string& keyPath, const char* valueName, std::string* text) {
  text->clear();
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
    return false;
  }
  bool ok = false;
  DWORD size = 0;
  // The value may change between asking its size and reading it: ask again.
  for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
    if (RegQueryValueExA(key, valueName, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) break;
    std::vector<char> buf(size + 1, '\0');
    DWORD got = size;
    LSTATUS s = RegQueryValueExA(key, valueName, nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(buf.data()), &got);
    if (s == ERROR_MORE_DATA) continue;
    if (s != ERROR_SUCCESS) break;
    buf[std::min<DWORD>(got, size)] = '\0';
    *text = buf.data();  // up to the first NUL, whatever the type
    ok = true;
  }
  RegCloseKey(key);
  return ok;
}

void TRegFunc::ReadWithDefault(const std::string& key, const char* name, std::string* text,
                               const char* defaultText) {
  ReadRegString(key, name, text);
  if (text->empty()) {
    *text = defaultText;
    WriteRegString(key, name, *text);
  }
}

void TRegFunc::Load() {
  if (profileKey_.empty()) return;
  ReadRegString(profileKey_, "White List", &whiteListText_);
  ReadRegString(profileKey_, "Spam Folder Name", &spamFolderName_);
  {
    std::lock_guard<std::mutex> lock(countsMutex_);
    ReadRegString(profileKey_, "Sample Spam Used", &sampleSpamUsed_);
    ReadRegString(profileKey_, "Non Spam Items Used", &nonSpamItemsUsed_);
    ReadRegString(profileKey_, "Spam Items Used", &spamItemsUsed_);
  }
  ReadRegString(profileKey_, "Elapsed Time", &elapsedTime_);
  ReadRegString(kProductKey, "Data Directory", &dataDirectory_);
  ReadRegString(kProductKey, "Program Path", &programPath_);

  struct Default {
    const char* name;
    std::string* text;
    const char* value;
  };
  const Default defaults[] = {
      {"White List", &whiteListText_, "0"},
      {"Spam Folder Name", &spamFolderName_, "Spam"},
      {"Sample Spam Used", &sampleSpamUsed_, "0"},
      {"Non Spam Items Used", &nonSpamItemsUsed_, "0"},
      {"Spam Items Used", &spamItemsUsed_, "0"},
      {"Elapsed Time", &elapsedTime_, "00:00:00"},
  };
  for (const Default& d : defaults) {
    std::lock_guard<std::mutex> lock(countsMutex_);
    if (d.text->empty()) {
      *d.text = d.value;
      WriteRegString(profileKey_, d.name, *d.text);
    }
  }

  if (dataDirectory_.empty()) {
    // Without the application-data folder there is no sound default: leave
    // the data directory empty rather than store a path that leads nowhere.
    if (ReadRegString("Volatile Environment", "APPDATA", &appData_) && !appData_.empty()) {
      dataDirectory_ = appData_ + kDataDirSuffix;
      WriteRegString(kProductKey, "Data Directory", dataDirectory_);
    }
  }
  if (programPath_.empty()) {
    programPath_ = kDefaultProgramPath;
    WriteRegString(kProductKey, "Program Path", programPath_);
  }
  m_WhiteList = whiteListText_ == "1" ? 1 : 0;
  LoadReclassHelp();
}

void TRegFunc::SaveOptions() {
  whiteListText_ = IntText(m_WhiteList);
  WriteRegString(profileKey_, "White List", whiteListText_);
  WriteRegString(profileKey_, "Spam Folder Name", spamFolderName_);
}

void TRegFunc::GetItemsUsed(std::string* spam, std::string* nonSpam) {
  std::lock_guard<std::mutex> lock(countsMutex_);
  if (spam) *spam = spamItemsUsed_;
  if (nonSpam) *nonSpam = nonSpamItemsUsed_;
}

void TRegFunc::SetItemsUsed(const std::string& spam, const std::string& nonSpam) {
  {
    std::lock_guard<std::mutex> lock(countsMutex_);
    spamItemsUsed_ = spam.substr(0, 7);
    nonSpamItemsUsed_ = nonSpam.substr(0, 7);
  }
  WriteRegString(profileKey_, "Spam Items Used", spam);
  WriteRegString(profileKey_, "Non Spam Items Used", nonSpam);
}

std::string TRegFunc::GetSampleSpamUsed() {
  std::lock_guard<std::mutex> lock(countsMutex_);
  return sampleSpamUsed_;
}

void TRegFunc::SetSampleSpamUsed(const std::string& count) {
  {
    std::lock_guard<std::mutex> lock(countsMutex_);
    sampleSpamUsed_ = count.substr(0, 7);
  }
  WriteRegString(profileKey_, "Sample Spam Used", count);
}

void TRegFunc::SetElapsedTime(const std::string& elapsed) {
  elapsedTime_ = elapsed.substr(0, 8);
  WriteRegString(profileKey_, "Elapsed Time", elapsedTime_);
}

std::string TRegFunc::GetDisableMsgDate() {
  ReadRegString(profileKey_, "Disable Message Display Date", &disableMsgDate_);
  if (disableMsgDate_.empty()) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char date[16];
    std::snprintf(date, sizeof date, "%04u%02u%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                  unsigned{t.wDay});
    disableMsgDate_ = date;
    WriteRegString(profileKey_, "Disable Message Display Date", disableMsgDate_);
  }
  return disableMsgDate_;
}

void TRegFunc::SetDisableMsgDate(const std::string& date) {
  disableMsgDate_ = date;
  WriteRegString(profileKey_, "Disable Message Display Date", disableMsgDate_);
}

void TRegFunc::LoadWindowBounds() {
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);

  // A size that is missing, too long or not positive would give an invisible window.
  auto size = [&](const char* name, std::string* text, const char* fallback) {
    ReadRegString(profileKey_, name, text);
    if (text->empty() || text->size() > kMaxFlagText || TextToInt(*text) < 1) {
      *text = fallback;
      WriteRegString(profileKey_, name, *text);
    }
    return TextToInt(*text);
  };
  auto place = [&](const char* name, std::string* text, const char* fallback, int limit) {
    ReadRegString(profileKey_, name, text);
    int v = TextToInt(*text);
    if (v < 0 || v > limit) {
      *text = fallback;
      WriteRegString(profileKey_, name, *text);
      v = TextToInt(*text);
    }
    return v;
  };
  m_Height = size("Height", &heightText_, "487");
  m_Width = size("Width", &widthText_, "586");
  m_Left = place("Left", &leftText_, "361", screenWidth);
  m_Top = place("Top", &topText_, "286", screenHeight);

  // Keep the whole window on the screen.
  m_Height = std::min(m_Height, screenHeight);
  m_Width = std::min(m_Width, screenWidth);
  m_Left = std::clamp(m_Left, 0, screenWidth - m_Width);
  m_Top = std::clamp(m_Top, 0, screenHeight - m_Height);
}

void TRegFunc::SaveWindowBounds() {
  heightText_ = IntText(m_Height);
  widthText_ = IntText(m_Width);
  leftText_ = IntText(m_Left);
  topText_ = IntText(m_Top);
  WriteRegString(profileKey_, "Height", heightText_);
  WriteRegString(profileKey_, "Width", widthText_);
  WriteRegString(profileKey_, "Left", leftText_);
  WriteRegString(profileKey_, "Top", topText_);
}

void TRegFunc::SaveWindowBounds(int height, int width, int left, int top) {
  m_Height = height;
  m_Width = width;
  m_Left = left;
  m_Top = top;
  SaveWindowBounds();
}

void TRegFunc::LoadReclassHelp() {
  ReadWithDefault(profileKey_, "Reclassificastion Help", &reclassHelpText_, "1");
  m_ReclassHelp = reclassHelpText_ == "1" ? 1 : 0;
}

void TRegFunc::SaveReclassHelp() {
  reclassHelpText_ = IntText(m_ReclassHelp);
  WriteRegString(profileKey_, "Reclassificastion Help", reclassHelpText_);
}

void TRegFunc::LoadThresholds() {
  ReadWithDefault(profileKey_, "Point A", &pointAText_, kDefaultPointAText);
  ReadWithDefault(profileKey_, "Point B", &pointBText_, kDefaultPointBText);
  m_PointA = TextToDouble(pointAText_);
  m_PointB = TextToDouble(pointBText_);
}

void TRegFunc::SaveThresholds() {
  pointAText_ = DoubleText(m_PointA);
  pointBText_ = DoubleText(m_PointB);
  WriteRegString(profileKey_, "Point A", pointAText_);
  WriteRegString(profileKey_, "Point B", pointBText_);
}

void TRegFunc::SaveThresholds(double a, double b) {
  m_PointA = a;
  m_PointB = b;
  SaveThresholds();
}

void TRegFunc::GetProgramPath(char* buffer, std::size_t size) {
  std::string path;
  ReadRegString(kProductKey, "Program Path", &path);
  CopyBounded(path, buffer, size);
}

void TRegFunc::GetVersion(char* buffer, std::size_t size) {
  std::string version;
  if (!buffer || !ReadRegString(kProductKey, "Version", &version) || version.size() >= size) return;
  std::memcpy(buffer, version.c_str(), version.size() + 1);
}

win::WideString TRegFunc::GetOldSpamName() {
  char programPath[MAX_PATH];
  GetProgramPath(programPath, sizeof programPath);
  win::WideString file = LanguageFilePath(programPath, "Main.cfg");
  if (file.empty()) return u"Old Spam";
  return TIniFileW(file).ReadString("Misc", "Msg14", "Old Spam");
}
