#include "engine/kz_filemap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/kz_test_support.h"
#include "platform/win/file.h"
#include "platform/win/file_mapping.h"
#include "platform/win/handle.h"

namespace {

using kztest::ReadHost;
using kztest::WriteHost;

class FilemapTest : public kztest::EngineTest {};

std::string ErrorOf(const char* path, char mode, std::uint32_t size) {
  try {
    void* v = FileMap(path, mode, size);
    KZFilemap::unmap(v);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST_F(FilemapTest, PathLengthLimit) {
  // "C:\" plus 252 letters is 255 bytes; one more is 256.
  std::string p255 = "C:\\" + std::string(252, 'a');
  void* v = FileMap(p255.c_str(), 'i', 16);
  ASSERT_NE(v, nullptr);
  KZFilemap::unmap(v);
  std::string p256 = p255 + "b";
  EXPECT_THROW(FileMap(p256.c_str(), 'i', 16), std::invalid_argument);
  EXPECT_EQ(ErrorOf(p256.c_str(), 'i', 16), "Filename length exceeds internal buffer limit.");
}

TEST_F(FilemapTest, SameFileSharesOneViewUntilTheLastRelease) {
  void* a = FileMap("C:\\DB\\x.bin", 'i', 4096);
  void* b = FileMap("C:/DB/x.bin", 'w', 4096);  // slashes and backslashes name one entry
  EXPECT_EQ(a, b);
  EXPECT_EQ(KZFilemap::HeldCount(), 1u);
  std::strcpy(static_cast<char*>(a), "kept");
  KZFilemap::unmap(a);
  EXPECT_EQ(KZFilemap::HeldCount(), 1u);
  EXPECT_STREQ(static_cast<char*>(b), "kept");
  KZFilemap::unmap(b);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
  try {
    KZFilemap::unmap(b);
    FAIL() << "second release accepted";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "KZFilemap::unmap():  Pointer is not currently mapped.");
  }
  // The file is closed: another open without sharing succeeds.
  HANDLE h = CreateFileA("C:\\DB\\x.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(FilemapTest, ModesAndSizes) {
  EXPECT_EQ(ErrorOf("C:\\DB\\missing.bin", 'w', 10), "FileMap: INVALID_HANDLE_VALUE");
  EXPECT_EQ(ErrorOf("C:\\DB\\missing.bin", 'r', 10), "FileMap: INVALID_HANDLE_VALUE");

  // The third mode creates s bytes of zeros.
  void* v = FileMap("C:\\DB\\new.bin", 'i', 1000);
  std::vector<char> zeros(1000, 0);
  EXPECT_EQ(std::memcmp(v, zeros.data(), 1000), 0);
  KZFilemap::unmap(v);
  EXPECT_EQ(ReadHost(root_ + "/DB/new.bin").size(), 1000u);

  // The third mode cuts a longer file; 'w' keeps its length.
  WriteHost(root_ + "/DB/long.bin", std::vector<std::uint8_t>(5000, 7));
  v = FileMap("C:\\DB\\long.bin", 'w', 100);
  KZFilemap::unmap(v);
  EXPECT_EQ(ReadHost(root_ + "/DB/long.bin").size(), 5000u);
  v = FileMap("C:\\DB\\long.bin", 'i', 100);
  KZFilemap::unmap(v);
  EXPECT_EQ(ReadHost(root_ + "/DB/long.bin").size(), 100u);

  // 'r' with size 0 maps the whole file, read-only.
  WriteHost(root_ + "/DB/ro.bin", {1, 2, 3, 4, 5});
  v = FileMap("C:\\DB\\ro.bin", 'r', 0);
  EXPECT_EQ(static_cast<unsigned char*>(v)[4], 5);
  KZFilemap::unmap(v);
}

TEST_F(FilemapTest, HeldMappingIsNotHandedOutWeakerOrShorter) {
  WriteHost(root_ + "/DB/s.bin", std::vector<std::uint8_t>(100, 1));
  void* ro = FileMap("C:\\DB\\s.bin", 'r', 0);
  EXPECT_THROW(FileMap("C:\\DB\\s.bin", 'w', 100), std::runtime_error);
  void* again = FileMap("C:\\DB\\s.bin", 'r', 50);
  EXPECT_EQ(again, ro);
  KZFilemap::unmap(again);
  KZFilemap::unmap(ro);

  void* small = FileMap("C:\\DB\\s.bin", 'w', 100);
  EXPECT_THROW(FileMap("C:\\DB\\s.bin", 'w', 200), std::runtime_error);
  EXPECT_EQ(KZFilemap::HeldCount(), 1u);
  KZFilemap::unmap(small);
}

TEST_F(FilemapTest, FailedMappingClosesTheFileAndFreesTheEntry) {
  WriteHost(root_ + "/DB/f.bin", std::vector<std::uint8_t>(10, 1));
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "CreateFileMapping" ? ERROR_ACCESS_DENIED : 0;
  });
  EXPECT_EQ(ErrorOf("C:\\DB\\f.bin", 'w', 10), "FileMap: CreateFileMapping Failed");
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "MapViewOfFile" ? ERROR_NOT_ENOUGH_MEMORY : 0;
  });
  EXPECT_EQ(ErrorOf("C:\\DB\\f.bin", 'w', 10), "FileMap: MapViewOfFile Failed");
  win::SetFileFault(nullptr);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
  HANDLE h = CreateFileA("C:\\DB\\f.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "a failed mapping left the file open";
  CloseHandle(h);
}

// A release whose view cannot be unmapped still closes the mapping object and
// the file, frees the entry and reports the failure.
TEST_F(FilemapTest, FailedUnmapStillClosesTheMappingAndTheFile) {
  void* v = FileMap("C:\\DB\\u.bin", 'i', 4096);
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "UnmapViewOfFile" ? ERROR_ACCESS_DENIED : 0;
  });
  try {
    KZFilemap::unmap(v);
    ADD_FAILURE() << "the failed unmap was not reported";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "KZFilemap::unmap(): UnmapViewOfFile Failed");
  }
  win::SetFileFault(nullptr);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
  HANDLE h = CreateFileA("C:\\DB\\u.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(h, INVALID_HANDLE_VALUE) << "the file handle was left open";
  ASSERT_TRUE(UnmapViewOfFile(v));  // the view the fault kept
  if (h != INVALID_HANDLE_VALUE) {
    // With the view gone, only a leaked mapping handle keeps the object alive.
    HANDLE m = CreateFileMappingA(h, nullptr, PAGE_READWRITE, 0, 4096, "C:/DB/u.bin");
    EXPECT_NE(GetLastError(), ERROR_ALREADY_EXISTS) << "the mapping handle was left open";
    CloseHandle(m);
    CloseHandle(h);
  }
}

TEST_F(FilemapTest, FullTableFails) {
  std::vector<void*> views;
  for (std::size_t i = 0; i < kMapTableEntries; ++i) {
    views.push_back(FileMap(("C:\\DB\\t" + std::to_string(i)).c_str(), 'i', 16));
  }
  EXPECT_THROW(FileMap("C:\\DB\\one_more", 'i', 16), std::runtime_error);
  for (void* v : views) KZFilemap::unmap(v);
}

TEST(MapName, NormaliseAndCompare) {
  char name[kMapNameBytes];
  NormaliseMapName(name, "C:\\a\\b/c");
  EXPECT_STREQ(name, "C:/a/b/c");
  EXPECT_TRUE(SameMapName("C:\\a\\b/c", name));
  EXPECT_TRUE(SameMapName("C:/a/b/c", name));
  EXPECT_FALSE(SameMapName("c:/a/b/c", name));  // byte for byte
  EXPECT_FALSE(SameMapName("C:/a/b/cd", name));
  EXPECT_FALSE(SameMapName("C:/a/b", name));
}

TEST_F(FilemapTest, ConcurrentHoldersCountCorrectly) {
  WriteHost(root_ + "/DB/c.bin", std::vector<std::uint8_t>(4096, 0));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) KZFilemap::unmap(FileMap("C:\\DB\\c.bin", 'w', 4096));
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
}

}  // namespace
