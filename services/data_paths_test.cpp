#include "services/data_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/win/paths.h"

namespace {

TEST(DataPathsTest, ProfileNameIsOneComponent) {
  struct Case {
    const char* name;
    const char* folder;
  };
  const Case cases[] = {
      {"Outlook", "Outlook"},
      {"..", "_"},
      {".", "_"},
      {"", "_"},
      {"..\\..\\Windows", ".._.._Windows"},
      {"C:\\Evil", "C__Evil"},
      {"a/b", "a_b"},
      {"Trailing. ", "Trailing"},
      {"  lead", "lead"},
      {"Tab\there", "Tab_here"},
  };
  for (const Case& c : cases) EXPECT_EQ(ProfileFolderName(c.name), c.folder) << c.name;
  EXPECT_EQ(ProfileFolderName(std::string(400, 'x')).size(), 255u);
}

TEST(DataPathsTest, PathsStayInsideTheDataDirectory) {
  DataPaths p = MakeDataPaths("C:\\Data\\Hollentor\\Quorvane\\", "..\\..\\x");
  EXPECT_EQ(p.profileDir, "C:\\Data\\Hollentor\\Quorvane\\.._.._x");
  EXPECT_EQ(p.logDir, p.profileDir + "\\Log\\");
  EXPECT_EQ(p.dbDir, p.profileDir + "\\DB\\");
  EXPECT_EQ(p.logPath, p.logDir + "log.txt");
}

TEST(DataPathsTest, FoldersAreCreatedWithTheirParents) {
  char tmpl[] = "/tmp/qv_paths_XXXXXX";
  std::string root = ::mkdtemp(tmpl);
  win::SetDriveRoot(root);
  DataPaths p = MakeDataPaths("C:\\Users\\u\\AppData\\Roaming\\Hollentor\\Quorvane", "Outlook");
  ASSERT_TRUE(CreateDataFolders(p));
  struct stat st;
  EXPECT_EQ(::stat(win::HostPath(p.logDir).c_str(), &st), 0);
  EXPECT_EQ(::stat(win::HostPath(p.dbDir).c_str(), &st), 0);
  std::string cmd = "rm -rf '" + root + "'";
  (void)std::system(cmd.c_str());
}

}  // namespace
