#include "platform/win/profile.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win/paths.h"
#include "platform/win/wide.h"

namespace {

class ProfileTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { win::SetDriveRoot(QV_TESTDATA_DIR); }
  std::u16string File() const { return u"C:\\services\\" + win::Utf8ToUtf16(GetParam()); }
  std::u16string Read(const char16_t* section, const char16_t* key, DWORD size = 256) {
    std::u16string buf(size, u'#');
    DWORD n = GetPrivateProfileStringW(section, key, u"Default", buf.data(), size, File().c_str());
    EXPECT_EQ(buf[n], u'\0');
    return buf.substr(0, n);
  }
};

TEST_P(ProfileTest, LookUpsIgnoreCaseAndTakeTheFirstOccurrence) {
  struct Case {
    const char16_t* section;
    const char16_t* key;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"General", u"Spam_Button", u"Spam"},
      {u"GENERAL", u"spam_BUTTON", u"Spam"},  // first occurrence wins
      {u"general", u"NonSpam_Button", u"Kein Spam"},
      {u"General", u"Quoted", u"  padded  "},
      {u"General", u"Late", u"Default"},  // in the later duplicate section only
      {u"Misc", u"Msg14", u"Alter Spam \u00e4\u00f6\u00fc"},
      {u"Misc", u"Empty", u""},
      {u"Misc", u"Missing", u"Default"},
      {u"Nowhere", u"Msg1", u"Default"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.section, c.key), c.expected)
        << win::Utf16ToUtf8(c.section) << "/" << win::Utf16ToUtf8(c.key);
  }
}

TEST_P(ProfileTest, ValuesAreCutAtTheBuffer) {
  EXPECT_EQ(Read(u"Misc", u"Long"), std::u16string(255, u'x'));
  EXPECT_EQ(Read(u"Misc", u"Long", 10), std::u16string(9, u'x'));
  EXPECT_EQ(Read(u"General", u"Spam_Button", 1), u"");
}

TEST_P(ProfileTest, Integers) {
  const std::u16string f = File();
  EXPECT_EQ(GetPrivateProfileIntW(u"misc", u"Number", 5, f.c_str()), 42u);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntW(u"Misc", u"Negative", 5, f.c_str())), -7);
  EXPECT_EQ(GetPrivateProfileIntW(u"Misc", u"Hex", 5, f.c_str()), 31u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Misc", u"Words", 5, f.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Misc", u"Empty", 5, f.c_str()), 5u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Misc", u"Missing", 5, f.c_str()), 5u);
}

TEST_P(ProfileTest, NameLists) {
  std::u16string buf(64, u'#');
  DWORD n = GetPrivateProfileStringW(u"General", nullptr, u"", buf.data(), 64, File().c_str());
  EXPECT_EQ(buf.substr(0, n),
            std::u16string(u"Spam_Button\0NonSpam_Button\0spam_button\0Quoted\0", 46));
  EXPECT_EQ(buf[n], u'\0');
}

INSTANTIATE_TEST_SUITE_P(BothEncodings, ProfileTest,
                         ::testing::Values("lang_utf16.cfg", "lang_8bit.cfg"));

TEST(ProfileMissingTest, MissingFileGivesTheDefault) {
  WCHAR buf[16];
  EXPECT_EQ(GetPrivateProfileStringW(u"Misc", u"Msg1", u"Busy", buf, 16, u"C:\\no\\such.cfg"), 4u);
  EXPECT_EQ(std::u16string(buf), u"Busy");
  EXPECT_EQ(GetPrivateProfileStringW(u"Misc", u"Msg1", u"Busy", buf, 16, u""), 4u);
  EXPECT_EQ(GetPrivateProfileIntW(u"Misc", u"N", 9, u"C:\\no\\such.cfg"), 9u);
  char narrow[8];
  EXPECT_EQ(GetPrivateProfileStringA("Misc", "Msg1", "Default text", narrow, 8, "C:\\x.cfg"), 7u);
  EXPECT_STREQ(narrow, "Default");
}

}  // namespace
