#include "platform/win/file_mapping.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "platform/win/virtual_memory.h"

namespace {

class FileMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_mapping_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    win::SetDriveRoot(root_);
  }
  void TearDown() override {
    win::SetFileFault(nullptr);
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }
  HANDLE Open(const char* name, DWORD access = GENERIC_READ | GENERIC_WRITE) {
    return CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::string root_;
};

TEST_F(FileMappingTest, LargerMaximumGrowsTheFileWithZeros) {
  HANDLE f = Open("C:\\grow.bin");
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(f, "abc", 3, &n, nullptr));
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 100000, "C:/grow.bin");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetFileSize(f, nullptr), 100000u);
  auto* v = static_cast<char*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::string(v, 3), "abc");
  for (int i = 3; i < 100000; ++i) ASSERT_EQ(v[i], 0) << i;
  v[99999] = 'z';
  EXPECT_TRUE(UnmapViewOfFile(v));
  EXPECT_TRUE(CloseHandle(m));
  SetFilePointer(f, 99999, nullptr, FILE_BEGIN);
  char c = 0;
  ASSERT_TRUE(ReadFile(f, &c, 1, &n, nullptr));
  EXPECT_EQ(c, 'z');  // the view's bytes are the file's bytes
  CloseHandle(f);
}

TEST_F(FileMappingTest, SameNameIsTheSameObject) {
  HANDLE f1 = Open("C:\\shared.bin");
  HANDLE m1 = CreateFileMappingA(f1, nullptr, PAGE_READWRITE, 0, 4096, "C:/shared.bin");
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE f2 = Open("C:\\shared.bin");
  HANDLE m2 = CreateFileMappingA(f2, nullptr, PAGE_READWRITE, 0, 4096, "C:/shared.bin");
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  auto* a = static_cast<char*>(MapViewOfFile(m1, FILE_MAP_WRITE, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(m2, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_TRUE(a && b);
  std::strcpy(a, "seen by both");
  EXPECT_STREQ(b, "seen by both");
  EXPECT_TRUE(FlushViewOfFile(a, 0));
  // A view outlives both handles of its object and of the file.
  CloseHandle(m1);
  CloseHandle(m2);
  CloseHandle(f1);
  CloseHandle(f2);
  EXPECT_STREQ(a, "seen by both");
  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_TRUE(UnmapViewOfFile(b));
  EXPECT_FALSE(UnmapViewOfFile(a));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(FileMappingTest, AccessIsChecked) {
  HANDLE rw = Open("C:\\ro.bin");
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(rw, "data", 4, &n, nullptr));
  CloseHandle(rw);
  HANDLE r = CreateFileA("C:\\ro.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileMappingA(r, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFileMappingA(r, nullptr, PAGE_READONLY, 0, 100, nullptr), nullptr);  // cannot grow
  HANDLE m = CreateFileMappingA(r, nullptr, PAGE_READONLY, 0, 0, "C:/ro.bin");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  void* v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::memcmp(v, "data", 4), 0);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_READ, 0, 0, 5), nullptr);  // past the object's end
  UnmapViewOfFile(v);
  CloseHandle(m);
  CloseHandle(r);
}

TEST_F(FileMappingTest, EmptyFileWithoutSizeFails) {
  HANDLE f = Open("C:\\empty.bin");
  EXPECT_EQ(CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(CreateFileMappingA(nullptr, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(f);
}

TEST_F(FileMappingTest, FaultsCanBeInjected) {
  HANDLE f = Open("C:\\fault.bin");
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "CreateFileMapping" ? ERROR_ACCESS_DENIED : 0;
  });
  EXPECT_EQ(CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 10, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "MapViewOfFile" ? ERROR_NOT_ENOUGH_MEMORY : 0;
  });
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READWRITE, 0, 10, nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  win::SetFileFault(nullptr);
  CloseHandle(m);
  CloseHandle(f);
}

TEST_F(FileMappingTest, ViewsWorkAcrossThreads) {
  HANDLE m = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, "anon");
  ASSERT_NE(m, nullptr);
  auto* v = static_cast<int*>(MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0));
  std::thread t([] {
    HANDLE again = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 65536, "anon");
    auto* w = static_cast<int*>(MapViewOfFile(again, FILE_MAP_WRITE, 0, 0, 0));
    w[100] = 42;
    UnmapViewOfFile(w);
    CloseHandle(again);
  });
  t.join();
  EXPECT_EQ(v[100], 42);
  UnmapViewOfFile(v);
  CloseHandle(m);
}

TEST(VirtualMemoryTest, ZeroedPagesAndRelease) {
  const SIZE_T size = SIZE_T{80} << 20;
  auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[size - 1], 0);
  p[12345] = 7;
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "VirtualAlloc" ? ERROR_NOT_ENOUGH_MEMORY : 0;
  });
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  win::SetFileFault(nullptr);
}

// The smaps entry of the mapping that holds p: its "Name: value" lines, each
// with its spaces made single.
std::string MappingEntry(const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line, entry;
  bool inside = false;
  while (std::getline(smaps, line)) {
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {  // "start-end perms ...": a new mapping
      if (inside) break;
      inside = from <= at && at < to;
    } else if (inside) {
      std::istringstream words(line);
      std::string word, spaced;
      while (words >> word) spaced += (spaced.empty() ? "" : " ") + word;
      entry += spaced + "\n";
    }
  }
  return entry;
}

bool HostHasLargePages() {
  std::ifstream mode("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text((std::istreambuf_iterator<char>(mode)), std::istreambuf_iterator<char>());
  return !text.empty() && text.find("[never]") == std::string::npos;
}

TEST(VirtualMemoryTest, LargePagesAreAskedForOnlyWhenWanted) {
  const SIZE_T size = SIZE_T{16} << 20;
  for (DWORD large : {DWORD{0}, MEM_LARGE_PAGES}) {
    SCOPED_TRACE(large ? "large pages" : "small pages");
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE | large, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    // Where the host shows its mappings and has large pages to give, the
    // range carries the advice ("hg") exactly when it was asked for.
    if (std::ifstream("/proc/self/smaps").good() && HostHasLargePages()) {
      std::string entry = MappingEntry(p);
      std::size_t flags = entry.find("VmFlags:");
      ASSERT_NE(flags, std::string::npos) << "no flags in the smaps entry of the allocation:\n" << entry;
      EXPECT_EQ(entry.find(" hg", flags) != std::string::npos, large != 0) << entry;
    }
    p[size / 2] = 9;
    EXPECT_TRUE(VirtualFree(p + size / 4, size / 2, MEM_DECOMMIT));
    EXPECT_EQ(p[size / 2], 0);
    EXPECT_EQ(p[size - 1], 0);
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  }
}

}  // namespace
