#include "services/reg_func.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win/clock.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/screen.h"

namespace {

const std::string kProfileKey = std::string(kProductKey) + "\\Outlook";

class RegFuncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_regfunc_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    win::SetRegistryFile(dir_ + "/registry.reg");
    win::SetScreenSize(1024, 768);
  }
  void TearDown() override {
    win::SetClock(nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  static std::string Stored(const std::string& key, const char* name) {
    std::string text;
    return TRegFunc::ReadRegString(key, name, &text) ? text : "<missing>";
  }
  static void Store(const std::string& key, const char* name, const std::string& text) {
    ASSERT_TRUE(TRegFunc::WriteRegString(key, name, text));
  }
  std::string dir_;
};

TEST_F(RegFuncTest, FirstStartWritesDefaultsThatSurviveAReload) {
  {
    TRegFunc reg("Outlook");
    EXPECT_EQ(reg.ProfileKey(), kProfileKey);
    EXPECT_EQ(reg.GetSpamFolderName(), "Spam");
    EXPECT_EQ(reg.m_WhiteList, 0);
    EXPECT_EQ(reg.m_ReclassHelp, 1);
    EXPECT_EQ(reg.ProgramPath(), "C:\\Program Files\\Quorvane");
    EXPECT_EQ(reg.DataDirectory().rfind("C:\\Users\\", 0), 0u);
    EXPECT_NE(reg.DataDirectory().find("\\AppData\\Roaming\\Hollentor\\Quorvane"),
              std::string::npos);
  }
  win::ReloadRegistry();  // as the next start of the program would see it
  struct Case {
    const char* name;
    const char* value;
  };
  const Case profile[] = {
      {"White List", "0"},
      {"Spam Folder Name", "Spam"},
      {"Sample Spam Used", "0"},
      {"Non Spam Items Used", "0"},
      {"Spam Items Used", "0"},
      {"Elapsed Time", "00:00:00"},
      {"Reclassificastion Help", "1"},
  };
  for (const Case& c : profile) EXPECT_EQ(Stored(kProfileKey, c.name), c.value) << c.name;
  for (const char* later :
       {"Point A", "Point B", "Height", "Width", "Left", "Top", "Disable Message Display Date"}) {
    EXPECT_EQ(Stored(kProfileKey, later), "<missing>") << later;
  }
  EXPECT_EQ(Stored(kProductKey, "Program Path"), "C:\\Program Files\\Quorvane");
  EXPECT_NE(Stored(kProductKey, "Data Directory"), "<missing>");
  EXPECT_EQ(Stored(kProductKey, "Version"), "<missing>");

  // The user's own choices are kept by the next start.
  Store(kProfileKey, "Spam Folder Name", "Junk");
  Store(kProfileKey, "White List", "1");
  win::ReloadRegistry();
  TRegFunc again("Outlook");
  EXPECT_EQ(again.GetSpamFolderName(), "Junk");
  EXPECT_EQ(again.m_WhiteList, 1);
  again.m_WhiteList = 0;
  again.SetSpamFolderName("Spam2");
  EXPECT_EQ(Stored(kProfileKey, "Spam Folder Name"), "Junk");  // memory only until saved
  again.SaveOptions();
  EXPECT_EQ(Stored(kProfileKey, "White List"), "0");
  EXPECT_EQ(Stored(kProfileKey, "Spam Folder Name"), "Spam2");
}

TEST_F(RegFuncTest, NoProfileNameLoadsNothing) {
  TRegFunc reg(nullptr);
  EXPECT_EQ(reg.ProfileKey(), "");
  EXPECT_EQ(reg.DataDirectory(), "");
  EXPECT_EQ(Stored(kProductKey, "Program Path"), "<missing>");
}

TEST_F(RegFuncTest, ProfileNameCannotLeaveTheProductKey) {
  TRegFunc reg("..\\..\\Microsoft");
  EXPECT_EQ(reg.ProfileKey(), std::string(kProductKey) + "\\.._.._Microsoft");
  EXPECT_EQ(Stored(reg.ProfileKey(), "Spam Folder Name"), "Spam");
  EXPECT_EQ(Stored("Software\\Microsoft", "Spam Folder Name"), "<missing>");
}

TEST_F(RegFuncTest, NoApplicationDataNoDataDirectory) {
  HKEY env = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Volatile Environment", 0, KEY_ALL_ACCESS, &env),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueA(env, "APPDATA"), ERROR_SUCCESS);
  RegCloseKey(env);
  TRegFunc reg("Outlook");
  EXPECT_EQ(reg.DataDirectory(), "");
  EXPECT_EQ(Stored(kProductKey, "Data Directory"), "<missing>");
  EXPECT_EQ(reg.ProgramPath(), "C:\\Program Files\\Quorvane");
}

TEST_F(RegFuncTest, WindowBoundsAreCheckedAndClamped) {
  struct Case {
    const char* height;
    const char* width;
    const char* left;
    const char* top;
    // stored texts afterwards
    const char* storedHeight;
    const char* storedWidth;
    const char* storedLeft;
    const char* storedTop;
    // the fields
    int h, w, l, t;
  };
  const Case cases[] = {
      {"", "", "", "", "487", "586", "", "", 487, 586, 0, 0},
      {"400", "500", "10", "-5", "400", "500", "10", "286", 400, 500, 10, 286},
      {"12345", "500", "10", "20", "487", "500", "10", "20", 487, 500, 10, 20},
      {"99", "500", "10", "20", "99", "500", "10", "20", 99, 500, 10, 20},
      // Left equal to the screen width stays stored; the window is pulled onto the screen.
      {"400", "500", "1024", "20", "400", "500", "1024", "20", 400, 500, 524, 20},
      {"400", "500", "1025", "20", "400", "500", "361", "20", 400, 500, 361, 20},
      // Sizes that are not positive, or larger than the screen.
      {"abc", "0", "0", "0", "487", "586", "0", "0", 487, 586, 0, 0},
      {"2000", "2000", "0", "0", "2000", "2000", "0", "0", 768, 1024, 0, 0},
      {"400", "500", "900", "700", "400", "500", "900", "700", 400, 500, 524, 368},
  };
  TRegFunc reg("Outlook");
  for (const Case& c : cases) {
    const std::pair<const char*, const char*> in[] = {
        {"Height", c.height}, {"Width", c.width}, {"Left", c.left}, {"Top", c.top}};
    for (const auto& [name, value] : in) Store(kProfileKey, name, value);
    reg.LoadWindowBounds();
    std::string label = std::string(c.height) + "/" + c.width + "/" + c.left + "/" + c.top;
    EXPECT_EQ(Stored(kProfileKey, "Height"), c.storedHeight) << label;
    EXPECT_EQ(Stored(kProfileKey, "Width"), c.storedWidth) << label;
    EXPECT_EQ(Stored(kProfileKey, "Left"), c.storedLeft) << label;
    EXPECT_EQ(Stored(kProfileKey, "Top"), c.storedTop) << label;
    EXPECT_EQ(reg.m_Height, c.h) << label;
    EXPECT_EQ(reg.m_Width, c.w) << label;
    EXPECT_EQ(reg.m_Left, c.l) << label;
    EXPECT_EQ(reg.m_Top, c.t) << label;
  }
  reg.SaveWindowBounds(300, 301, 5, 6);
  EXPECT_EQ(Stored(kProfileKey, "Width"), "301");
  EXPECT_EQ(Stored(kProfileKey, "Top"), "6");
}

TEST_F(RegFuncTest, ThresholdsAndReclassificationHelp) {
  TRegFunc reg("Outlook");
  reg.LoadThresholds();
  EXPECT_DOUBLE_EQ(reg.m_PointA, 0.9);
  EXPECT_DOUBLE_EQ(reg.m_PointB, -0.02);
  // The values whoever has no settings takes are those the texts give.
  EXPECT_EQ(reg.m_PointA, kDefaultPointA);
  EXPECT_EQ(reg.m_PointB, kDefaultPointB);
  EXPECT_EQ(Stored(kProfileKey, "Point A"), "0.9");
  EXPECT_EQ(Stored(kProfileKey, "Point B"), "-0.02");
  reg.SaveThresholds(0.9, -0.02);
  EXPECT_EQ(Stored(kProfileKey, "Point A"), "0.9000000000000");
  EXPECT_EQ(Stored(kProfileKey, "Point B"), "-0.0200000000000");
  Store(kProfileKey, "Point A", "1.25");
  Store(kProfileKey, "Point B", "junk");
  reg.LoadThresholds();
  EXPECT_DOUBLE_EQ(reg.m_PointA, 1.25);
  EXPECT_DOUBLE_EQ(reg.m_PointB, 0.0);

  reg.m_ReclassHelp = 0;
  reg.SaveReclassHelp();
  EXPECT_EQ(Stored(kProfileKey, "Reclassificastion Help"), "0");
  Store(kProfileKey, "Reclassificastion Help", "yes");
  reg.LoadReclassHelp();
  EXPECT_EQ(reg.m_ReclassHelp, 0);
}

TEST_F(RegFuncTest, CountsAndTimes) {
  TRegFunc reg("Outlook");
  reg.SetItemsUsed("12345678", "7");
  std::string spam, nonSpam;
  reg.GetItemsUsed(&spam, &nonSpam);
  EXPECT_EQ(spam, "1234567");
  EXPECT_EQ(nonSpam, "7");
  EXPECT_EQ(Stored(kProfileKey, "Spam Items Used"), "12345678");
  reg.SetSampleSpamUsed("99999999");
  EXPECT_EQ(reg.GetSampleSpamUsed(), "9999999");
  EXPECT_EQ(Stored(kProfileKey, "Sample Spam Used"), "99999999");
  reg.SetElapsedTime("01:02:03.456");
  EXPECT_EQ(reg.GetElapsedTime(), "01:02:03");
  EXPECT_EQ(Stored(kProfileKey, "Elapsed Time"), "01:02:03");
}

TEST_F(RegFuncTest, DisableDateDefaultsToToday) {
  SYSTEMTIME t{2005, 3, 0, 9, 14, 3, 7, 5};
  win::ManualClock clock(win::LocalMsFromSystemTime(t));
  win::SetClock(&clock);
  TRegFunc reg("Outlook");
  EXPECT_EQ(reg.GetDisableMsgDate(), "20050309");
  EXPECT_EQ(Stored(kProfileKey, "Disable Message Display Date"), "20050309");
  reg.SetDisableMsgDate("20050401");
  clock.Advance(86400000);
  EXPECT_EQ(reg.GetDisableMsgDate(), "20050401");
}

TEST_F(RegFuncTest, LongValuesNeverOverflow) {
  std::string longPath = "C:\\" + std::string(300, 'p');
  Store(kProductKey, "Program Path", longPath);
  TRegFunc reg("Outlook");
  EXPECT_EQ(reg.ProgramPath(), longPath);  // read whole
  char buffer[MAX_PATH];
  std::memset(buffer, 'x', sizeof buffer);
  reg.GetProgramPath(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "");  // does not fit: no path rather than a wrong one
  EXPECT_EQ(reg.GetOldSpamName(), u"Old Spam");

  char version[8] = "keep";
  reg.GetVersion(version, sizeof version);
  EXPECT_STREQ(version, "keep");  // missing: unchanged
  Store(kProductKey, "Version", "1.0.2");
  reg.GetVersion(version, sizeof version);
  EXPECT_STREQ(version, "1.0.2");
  Store(kProductKey, "Version", "1.0.2-long-build");
  reg.GetVersion(version, sizeof version);
  EXPECT_STREQ(version, "1.0.2");  // would not fit: unchanged
}

TEST_F(RegFuncTest, OldSpamNameFromTheMainLanguageFile) {
  win::SetDriveRoot(QV_TESTDATA_DIR);
  Store(kProductKey, "Program Path", "C:\\services");
  TRegFunc reg("Outlook");
  EXPECT_EQ(reg.GetOldSpamName(), u"Alte Spam-Mails");
  Store(kProductKey, "Program Path", "C:\\nowhere");
  EXPECT_EQ(reg.GetOldSpamName(), u"Old Spam");
}

}  // namespace
