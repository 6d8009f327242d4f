#include "platform/store/store_identity.h"

#include <gtest/gtest.h>

#include "platform/store/entry_id.h"

namespace store {
namespace {

TEST(StoreIdentity, ReadsWhatTheStoreWrote) {
  const std::string uid("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", kUidSize);
  const std::string text = FormatStoreIdentity({uid, "Personal Folders"});
  EXPECT_EQ(text, "uid 00112233445566778899aabbccddeeff\nname Personal Folders\n");
  struct Case {
    std::string text;
    bool uidRead;
    std::string name;
  } cases[] = {
      {text, true, "Personal Folders"},
      {"name Archive\nuid 00112233445566778899aabbccddeeff", true, "Archive"},  // no last LF
      {"uid 00112233445566778899AABBCCDDEEFF\nname A\n", false, "A"},           // upper case
      {"uid 0011\nname A\n", false, "A"},                                        // too short
      {"uid 00112233445566778899aabbccddeeff00\n", false, ""},                   // too long
      {"uid 00112233445566778899aabbccddeeff\nuid zz\n", false, ""},             // the last counts
      {"# comment\nname  two blanks\nname last\n", false, "last"},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    StoreIdentity id = ParseStoreIdentity(c.text);
    EXPECT_EQ(id.uid, c.uidRead ? uid : "") << c.text;
    EXPECT_EQ(id.name, c.name) << c.text;
  }
}

TEST(StoreIdentity, AStoreWithoutTheFileHasTheUidOfItsPath) {
  const std::string a = UidForRoot("/home/u/Maildir");
  EXPECT_EQ(a.size(), kUidSize);
  EXPECT_EQ(UidForRoot("/home/u/Maildir"), a);  // the same at every opening
  EXPECT_NE(UidForRoot("/home/v/Maildir"), a);
  EXPECT_NE(UidForRoot("/home/u/Maildi"), a);
  // What the file keeps once written reads back as the same uid.
  EXPECT_EQ(ParseStoreIdentity(FormatStoreIdentity({a, "Personal Folders"})).uid, a);
}

}  // namespace
}  // namespace store
