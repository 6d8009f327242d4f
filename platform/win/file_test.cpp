#include "platform/win/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win/handle.h"
#include "platform/win/paths.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_file_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    win::SetDriveRoot(root_);
  }
  void TearDown() override {
    win::SetFileFault(nullptr);
    win::SetWriteLimit(nullptr);
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }
  std::string root_;
};

TEST_F(FileTest, PathsMapOntoTheRootWithoutRegardToCase) {
  ASSERT_TRUE(win::CreateDirectoryTree("C:\\Data\\Sub"));
  EXPECT_EQ(win::HostPath("c:\\DATA\\sub\\x.txt"), root_ + "/Data/Sub/x.txt");
  EXPECT_EQ(win::HostPath("C:/Data/../../../etc"), root_ + "/etc");
  EXPECT_EQ(win::WindowsPath(root_ + "/Data/Sub"), "C:\\Data\\Sub");
}

TEST_F(FileTest, WriteReadSizeAndTruncate) {
  HANDLE h = CreateFileA("C:\\a.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(GetFileSize(h, nullptr), 11u);
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  SetFilePointer(h, 0, nullptr, FILE_BEGIN);
  char buf[16] = {};
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "hello");
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileTest, ShareModesAreEnforced) {
  HANDLE w = CreateFileA("C:\\log.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  HANDLE r = CreateFileA("C:\\LOG.TXT", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  HANDLE w2 = CreateFileA("C:\\log.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  EXPECT_EQ(w2, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA("C:\\log.txt"));
  CloseHandle(r);
  CloseHandle(w);
  EXPECT_TRUE(DeleteFileA("C:\\log.txt"));
}

TEST_F(FileTest, DispositionsReportWhatTheyFound) {
  EXPECT_EQ(CreateFileA("C:\\none", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE h = CreateFileA("C:\\f", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  CloseHandle(h);
  h = CreateFileA("C:\\f", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(h);
  EXPECT_EQ(CreateFileA("C:\\f", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_EQ(CreateFileA("C:\\missing\\f", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileTest, InjectedFaultsFailTheCall) {
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "WriteFile" ? ERROR_DISK_FULL : 0;
  });
  HANDLE h = CreateFileA("C:\\f", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 7;
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  CloseHandle(h);
}

TEST_F(FileTest, WriteLimitCutsAWriteShort) {
  win::SetWriteLimit([](std::string_view, DWORD toWrite) -> DWORD { return toWrite > 4 ? 4 : toWrite; });
  HANDLE h = CreateFileA("C:\\f", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_FALSE(WriteFile(h, "abcdefgh", 8, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(n, 4u);
  EXPECT_TRUE(WriteFile(h, "xyz", 3, &n, nullptr));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(GetFileSize(h, nullptr), 7u);
  CloseHandle(h);
}

TEST_F(FileTest, MoveReplacesAndTempNamesAreUnique) {
  char a[MAX_PATH], b[MAX_PATH];
  ASSERT_TRUE(win::CreateDirectoryTree("C:\\t"));
  ASSERT_NE(GetTempFileNameA("C:\\t", "kzd", 0, a), 0u);
  ASSERT_NE(GetTempFileNameA("C:\\t", "kzd", 0, b), 0u);
  EXPECT_STRNE(a, b);
  EXPECT_FALSE(MoveFileExA(a, b, 0));
  EXPECT_TRUE(MoveFileExA(a, b, MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetFileAttributesA(a), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA("C:\\t"), FILE_ATTRIBUTE_DIRECTORY);
}

// A write-through rename is on disk, the folder's entry included, or it fails:
// the base's commit takes each rename's success as that promise.
TEST_F(FileTest, WriteThroughMoveFailsWhenTheFolderCannotBeFlushed) {
  ASSERT_TRUE(win::CreateDirectoryTree("C:\\t"));
  std::string flushed;
  win::SetFileFault([&flushed](std::string_view op, std::string_view path) -> DWORD {
    if (op != "FlushFolder") return 0;
    flushed = std::string(path);
    return ERROR_WRITE_FAULT;  // what EIO from fsync becomes
  });
  for (const char* name : {"C:\\t\\a", "C:\\t\\b"}) {
    HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  SetLastError(0);
  EXPECT_FALSE(MoveFileExA("C:\\t\\a", "C:\\t\\c", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_EQ(flushed, root_ + "/t");
  // Without write-through the folder is not flushed and the move stands.
  flushed.clear();
  EXPECT_TRUE(MoveFileExA("C:\\t\\b", "C:\\t\\d", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(flushed, "");
  win::SetFileFault(nullptr);
}

}  // namespace
