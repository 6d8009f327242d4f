#include "services/ini_file.h"

#include <gtest/gtest.h>

#include "platform/win/paths.h"

namespace {

class IniFileTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { win::SetDriveRoot(QV_TESTDATA_DIR); }
};

TEST_P(IniFileTest, StringsAndIntegersWithDefaults) {
  TIniFileW ini(u"C:\\services\\" + win::Utf8ToUtf16(GetParam()));
  EXPECT_EQ(ini.ReadString("GENERAL", "spam_button", "x"), u"Spam");
  EXPECT_EQ(ini.ReadString("Misc", "Msg14", "Old Spam"), u"Alter Spam \u00e4\u00f6\u00fc");
  EXPECT_EQ(ini.ReadString("Misc", "Nothing", "Old Spam"), u"Old Spam");
  EXPECT_EQ(ini.ReadString("Misc", "Long", "").size(), 255u);  // 300 characters, cut
  EXPECT_EQ(ini.ReadInteger("misc", "number", 1), 42);
  EXPECT_EQ(ini.ReadInteger("Misc", "Nothing", 17), 17);
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, IniFileTest,
                         ::testing::Values("lang_utf16.cfg", "lang_8bit.cfg"));

TEST(IniFilePathTest, NoProgramPathNoFile) {
  EXPECT_EQ(LanguageFilePath("", "Main.cfg"), u"");
  EXPECT_EQ(LanguageFilePath("C:\\Program Files\\Quorvane", "PreTraining.CFG"),
            u"C:\\Program Files\\Quorvane\\Lang\\PreTraining.CFG");
  EXPECT_EQ(LanguageFilePath(std::string(300, 'x'), "Main.cfg"), u"");  // would not fit
  TIniFileW none(LanguageFilePath("", "Main.cfg"));
  EXPECT_EQ(none.ReadString("Misc", "Msg1", "Busy"), u"Busy");
  EXPECT_EQ(none.ReadInteger("Misc", "Msg1", 3), 3);
}

TEST(IniFilePathTest, NoLangFolderGivesEveryDefault) {
  win::SetDriveRoot(QV_TESTDATA_DIR);
  TIniFileW ini(LanguageFilePath("C:\\nowhere", "Main.cfg"));  // no Lang folder there
  EXPECT_EQ(ini.ReadString("General", "Spam_Button", "Spam"), u"Spam");
}

}  // namespace
