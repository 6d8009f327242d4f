#include "platform/store/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace store {
namespace {

void Env(const char* name, const char* value) {
  if (value) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

TEST(Profile, DefaultsKeepTestsAwayFromTheUsersMail) {
  struct Case {
    const char* mailStore;
    const char* driveRoot;
    const char* xdg;
    const char* storeDir;
    const char* addressBook;
  } cases[] = {
      {"/m/Maildir", "/t/drive", "/x", "/m/Maildir", "/m/contacts.vcf"},
      {nullptr, "/t/prog_drive/", "/x", "/t/prog_drive_mail", "/t/contacts.vcf"},
      {nullptr, nullptr, "/x", "/x/quorvane/Mail", "/x/quorvane/contacts.vcf"},
  };
  Env("QV_ADDRESS_BOOK", nullptr);
  Env("QV_MAIL_PROFILE", nullptr);
  for (const Case& c : cases) {
    Env("QV_MAIL_STORE", c.mailStore);
    Env("QV_DRIVE_ROOT", c.driveRoot);
    Env("XDG_DATA_HOME", c.xdg);
    SetProfile({});
    Profile p = CurrentProfile();
    EXPECT_EQ(p.name, "Default");
    EXPECT_EQ(p.storeDir, c.storeDir);
    EXPECT_EQ(p.addressBookPath, c.addressBook);
  }
  SetProfile({"Work", "/s/Mail", "", {}});
  EXPECT_EQ(CurrentProfile().name, "Work");
  EXPECT_EQ(CurrentProfile().addressBookPath, "/s/contacts.vcf");
}

}  // namespace
}  // namespace store
