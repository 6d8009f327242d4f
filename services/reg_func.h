// TRegFunc: the add-in's settings, mirrored from the registry of the current
// user into text fields, with typed accessors. Every setting is a REG_SZ text
// with a built-in default that is written back when the value is missing or
// empty. Two keys: the product key "Software\Hollentor\Quorvane" (data
// directory, program path, version) and the profile key below it, named after
// the MAPI profile (ProfileFolderName: always one key name).
//
// One object per connection and one per training run. The texts the
// pre-training counting thread reads (items used, sample spam used) are
// guarded; everything else belongs to the thread that owns the object.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/win/types.h"
#include "platform/win/wide.h"

inline constexpr char kProductKey[] = "Software\\Hollentor\\Quorvane";

// The threshold line y = A·x + B of the score plane by default: the texts
// "Point A" and "Point B" take when they are missing, and their values for
// whoever has no settings object to ask.
inline constexpr char kDefaultPointAText[] = "0.9";
inline constexpr char kDefaultPointBText[] = "-0.02";
inline constexpr double kDefaultPointA = 0.9;
inline constexpr double kDefaultPointB = -0.02;

class TRegFunc {
 public:
  // Loads the settings (Load) when profileName is known (non-empty);
  // otherwise every text stays empty.
  explicit TRegFunc(const char* profileName);
  TRegFunc(const TRegFunc&) = delete;
  TRegFunc& operator=(const TRegFunc&) = delete;

  // Under HKEY_CURRENT_USER. Write: creates the key when needed. Read: the
  // value whole (any type, taken as text up to its first NUL); a missing key
  // or value gives an empty text and false.
  static bool WriteRegString(const std::string& keyPath, const char* valueName,
                             const std::string& text);
  static bool ReadRegString(const std::string& keyPath, const char* valueName, std::string* text);

  void Load();

  // "White List" (as "%d" of m_WhiteList) and "Spam Folder Name".
  void SaveOptions();
  std::string GetSpamFolderName() const { return spamFolderName_; }
  void SetSpamFolderName(const std::string& name) { spamFolderName_ = name; }  // memory only
  void GetItemsUsed(std::string* spam, std::string* nonSpam);
  // Keeps each text cut to 7 characters; writes them whole.
  void SetItemsUsed(const std::string& spam, const std::string& nonSpam);
  std::string GetSampleSpamUsed();
  void SetSampleSpamUsed(const std::string& count);
  std::string GetElapsedTime() const { return elapsedTime_; }
  void SetElapsedTime(const std::string& elapsed);  // kept and written cut to 8 characters
  // Read afresh; when missing, today's date "yyyymmdd" is stored and written.
  std::string GetDisableMsgDate();
  void SetDisableMsgDate(const std::string& date);

  // Reads "Height", "Width", "Left", "Top" into the four fields, writing back
  // defaults for bad values; the fields are then clamped so the window lies
  // on the primary screen with a positive size.
  void LoadWindowBounds();
  void SaveWindowBounds();  // the four fields, as "%d"
  void SaveWindowBounds(int height, int width, int left, int top);
  void LoadReclassHelp();
  void SaveReclassHelp();
  void LoadThresholds();
  void SaveThresholds();  // the two fields, as "%.13f"
  void SaveThresholds(double a, double b);

  // "Program Path", read afresh, into buffer (size bytes, terminated); empty
  // when it cannot be read or does not fit.
  void GetProgramPath(char* buffer, std::size_t size = MAX_PATH);
  // "Version" into buffer when it can be read and fits; otherwise unchanged.
  void GetVersion(char* buffer, std::size_t size);
  // [Misc] Msg14 of the main language file, default "Old Spam".
  win::WideString GetOldSpamName();

  const std::string& DataDirectory() const { return dataDirectory_; }
  const std::string& ProgramPath() const { return programPath_; }
  const std::string& ProfileKey() const { return profileKey_; }

  BYTE m_WhiteList = 0;
  BYTE m_ReclassHelp = 0;
  int m_Height = 0;
  int m_Width = 0;
  int m_Left = 0;
  int m_Top = 0;
  double m_PointA = 0;
  double m_PointB = 0;

 private:
  // Reads name from key into text; when empty, stores and writes defaultText.
  void ReadWithDefault(const std::string& key, const char* name, std::string* text,
                       const char* defaultText);

  std::string dataDirectory_;
  std::string programPath_;
  std::string profileKey_;
  std::string whiteListText_;
  std::string reclassHelpText_;
  std::string spamFolderName_;
  std::string sampleSpamUsed_;
  std::string nonSpamItemsUsed_;
  std::string spamItemsUsed_;
  std::string elapsedTime_;
  std::string heightText_;
  std::string widthText_;
  std::string leftText_;
  std::string topText_;
  std::string pointAText_;
  std::string pointBText_;
  std::string disableMsgDate_;
  std::string appData_;
  std::mutex countsMutex_;  // the three count texts
};

// The user-interface thread's settings object, made and freed by the add-in.
extern TRegFunc* g_RegFunc;
