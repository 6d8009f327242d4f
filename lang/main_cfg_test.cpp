// The shipped main language file: every caption and message the add-in reads
// from it is there, and the texts with a number placeholder have exactly one.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/win/paths.h"
#include "platform/win/wide.h"
#include "services/ini_file.h"

namespace {

const std::string kMain = std::string(QV_SOURCE_DIR) + "/lang/Main.cfg";

// The reader takes Windows paths: the source tree plays the drive.
std::string Read(const char* section, const char* key) {
  win::SetDriveRoot(QV_SOURCE_DIR);
  TIniFileW ini(u"C:\\lang\\Main.cfg");
  return win::Utf16ToUtf8(ini.ReadString(section, key, ""));
}

TEST(MainCfg, IsUtf16WithAByteOrderMark) {
  std::ifstream in(kMain, std::ios::binary);
  char bom[2] = {};
  in.read(bom, 2);
  EXPECT_EQ(static_cast<unsigned char>(bom[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bom[1]), 0xFE);
}

TEST(MainCfg, HoldsEveryKeyTheAddinReads) {
  struct Key {
    const char* section;
    const char* key;
  };
  const Key keys[] = {{"General", "MenuBar"},  {"General", "Settings"},     {"General", "Training"},
                      {"General", "Performance"}, {"General", "Help"},      {"General", "Readme"},
                      {"General", "About"},    {"General", "QuorvaneHelp"}, {"General", "Spam"},
                      {"General", "Non_Spam"}, {"Misc", "Msg1"},            {"Misc", "Msg2"},
                      {"Misc", "Msg7"},        {"Misc", "Msg8"},            {"Misc", "Msg12"},
                      {"Misc", "Msg14"}};
  for (const Key& k : keys) EXPECT_FALSE(Read(k.section, k.key).empty()) << k.section << " " << k.key;
}

TEST(MainCfg, PlaceholdersAreWhereTheyAreFilled) {
  const std::string msg12 = Read("Misc", "Msg12");
  ASSERT_NE(msg12.find("%d"), std::string::npos);
  EXPECT_EQ(msg12.find('%'), msg12.rfind('%')) << msg12;
  for (const char* key : {"Msg1", "Msg2", "Msg7", "Msg8", "Msg14"}) {
    EXPECT_EQ(Read("Misc", key).find('%'), std::string::npos) << key;
  }
}

}  // namespace
