#include "platform/win/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/file.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_reg_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    file_ = dir_ + "/sub/registry.reg";  // the parent folder is made on first save
    win::SetRegistryFile(file_);
  }
  void TearDown() override {
    win::SetFileFault(nullptr);
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }

  static LSTATUS SetText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size()));
  }
  static std::string GetText(HKEY key, const char* name) {
    char buf[512];
    DWORD size = sizeof buf;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
        ERROR_SUCCESS) {
      return "<missing>";
    }
    return std::string(buf, size - 1);
  }

  std::string dir_;
  std::string file_;
};

TEST_F(RegistryTest, KeysAndValuesIgnoreCase) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Hollentor\\Quorvane", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(SetText(key, "Program Path", "C:\\Program Files\\Quorvane"), ERROR_SUCCESS);
  RegCloseKey(key);

  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\HOLLENTOR\\quorvane", 0, KEY_READ, &again),
            ERROR_SUCCESS);
  EXPECT_EQ(GetText(again, "PROGRAM PATH"), "C:\\Program Files\\Quorvane");
  EXPECT_EQ(GetText(again, "Version"), "<missing>");

  char small[4];
  DWORD size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(again, "Program Path", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(small), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 26u);  // text and NUL

  // A text stored with its NUL reads back the same as one stored without.
  const char withNul[] = "Spam";
  RegSetValueExA(again, "Spam Folder Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(withNul), 5);
  EXPECT_EQ(GetText(again, "Spam Folder Name"), "Spam");

  EXPECT_EQ(RegDeleteValueA(again, "spam folder name"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(again, "Spam Folder Name"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(again);

  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &again),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Hollentor"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Hollentor"), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Hollentor", 0, KEY_READ, &again),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ValuesOfADeletedKeyAreGone) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "OLQuorVane.OLQuorVane", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "OLQuorVane.OLQuorVane"), ERROR_SUCCESS);
  EXPECT_EQ(SetText(key, "", "x"), ERROR_KEY_DELETED);
  RegCloseKey(key);
}

TEST_F(RegistryTest, RoundTripThroughTheFileWithEscapes) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"Data Directory", "C:\\Users\\u\\AppData\\Roaming\\Hollentor\\Quorvane"},
      {"quote \"inside\"", "say \"hi\""},
      {"", "the default value"},
      {"Lines", "one\r\ntwo\ttab"},
      {"Umlaut", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"Empty", ""},
      {"Trailing", "C:\\"},
  };
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Hollentor\\Quorvane\\Profile [1]", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const Case& c : cases) ASSERT_EQ(SetText(key, c.name, c.text), ERROR_SUCCESS) << c.name;
  DWORD n = 0x1234abcd;
  RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), 4);
  RegCloseKey(key);

  std::string text = ReadFile(file_);
  EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
  EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\Hollentor\\Quorvane\\Profile [1]]\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"Data Directory\"=\"C:\\\\Users\\\\u\\\\AppData\\\\Roaming\\\\Hollentor"
                      "\\\\Quorvane\"\n"),
            std::string::npos);
  EXPECT_NE(text.find("\"quote \\\"inside\\\"\"=\"say \\\"hi\\\"\"\n"), std::string::npos);
  EXPECT_NE(text.find("@=\"the default value\"\n"), std::string::npos);
  EXPECT_NE(text.find("\"Number\"=dword:1234abcd\n"), std::string::npos);
  EXPECT_NE(text.find("\"Lines\"=hex(1):"), std::string::npos);

  win::ReloadRegistry();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Hollentor\\Quorvane\\Profile [1]", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  for (const Case& c : cases) EXPECT_EQ(GetText(key, c.name), c.text) << c.name;
  DWORD back = 0, size = 4, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&back), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(back, n);
  RegCloseKey(key);
  EXPECT_EQ(win::RegistryText(), text);  // the reloaded tree exports the same file
}

TEST_F(RegistryTest, FailedSaveLeavesTheOldFileWhole) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "v", "old"), ERROR_SUCCESS);
  std::string before = ReadFile(file_);
  win::SetFileFault([](std::string_view op, std::string_view) {
    return op == "MoveFileEx" ? ERROR_DISK_FULL : 0;
  });
  EXPECT_EQ(SetText(key, "v", "new"), ERROR_WRITE_FAULT);
  win::SetFileFault(nullptr);
  EXPECT_EQ(ReadFile(file_), before);
  std::string tmp = file_ + ".tmp." + std::to_string(::getpid());
  EXPECT_NE(::access(tmp.c_str(), F_OK), 0);  // no temporary left behind
  RegCloseKey(key);
  win::ReloadRegistry();
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key, "v"), "old");
  RegCloseKey(key);
}

// A save cut short by a kill leaves its temporary; the next start removes those
// of processes that are gone, and never one a live process may still rename.
TEST_F(RegistryTest, StaleSaveTemporariesAreRemovedAtTheNextStart) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "v", "kept"), ERROR_SUCCESS);
  RegCloseKey(key);

  pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  struct Case {
    std::string name;
    bool removed;
  };
  const std::string base = file_ + ".tmp.";
  const Case cases[] = {
      {base + std::to_string(ended), true},        // its process has ended
      {base + std::to_string(::getpid()), true},   // an earlier holder of this process's id
      {base + std::to_string(::getppid()), false}, // a live process may be saving
      {base + "12ab", false},                      // not one of ours
      {base + "", false},
      {dir_ + "/sub/other.reg.tmp." + std::to_string(ended), false},  // another file's
  };
  for (const Case& c : cases) {
    std::ofstream(c.name) << "half a save";
  }
  win::ReloadRegistry();
  for (const Case& c : cases) {
    EXPECT_EQ(::access(c.name.c_str(), F_OK) != 0, c.removed) << c.name;
  }
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\A", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(GetText(key, "v"), "kept");
  RegCloseKey(key);
}

TEST_F(RegistryTest, ApplicationDataIsSeeded) {
  HKEY env = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Volatile Environment", 0, KEY_READ, &env),
            ERROR_SUCCESS);
  std::string appdata = GetText(env, "APPDATA");
  EXPECT_EQ(appdata.rfind("C:\\Users\\", 0), 0u);
  EXPECT_NE(appdata.find("\\AppData\\Roaming"), std::string::npos);
  RegCloseKey(env);
}

TEST_F(RegistryTest, ReadsExportFilesOfBothEncodings) {
  std::string text = ReadFile(std::string(QV_TESTDATA_DIR) + "/services/registry_export.reg");
  ASSERT_FALSE(text.empty());
  // The same file once as UTF-8 and once as UTF-16LE with its byte-order mark.
  std::u16string wide;
  for (unsigned char c : text) wide += static_cast<char16_t>(c);
  std::string utf16 = "\xFF\xFE";
  for (char16_t c : wide) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  for (const std::string& form : {text, utf16}) {
    win::LoadRegistryText(form);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Hollentor\\Quorvane", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(GetText(key, "Program Path"), "C:\\Program Files\\Quorvane");
    EXPECT_EQ(GetText(key, "Gone"), "<missing>");
    EXPECT_EQ(GetText(key, "Long"), "0123456789012345678901234567890123456789");
    BYTE bin[8];
    DWORD size = sizeof bin;
    ASSERT_EQ(RegQueryValueExA(key, "Blob", nullptr, nullptr, bin, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(bin[2], 0xff);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Removed", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{00000000-1111-2222-3333-444444444444}", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(GetText(key, ""), "OLQuorVane Class");
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, ChangesFromManyThreadsAreAllSaved) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::string path = "Software\\T" + std::to_string(t);
      for (int i = 0; i < 20; ++i) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        std::string name = std::string("v").append(std::to_string(i));
        ASSERT_EQ(SetText(key, name.c_str(), std::to_string(t * 100 + i)), ERROR_SUCCESS);
        RegCloseKey(key);
      }
    });
  }
  for (auto& th : threads) th.join();
  win::ReloadRegistry();
  for (int t = 0; t < 4; ++t) {
    HKEY key = nullptr;
    std::string path = "Software\\T" + std::to_string(t);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    for (int i = 0; i < 20; ++i) {
      std::string name = std::string("v").append(std::to_string(i));
      EXPECT_EQ(GetText(key, name.c_str()), std::to_string(t * 100 + i));
    }
    RegCloseKey(key);
  }
}

}  // namespace
