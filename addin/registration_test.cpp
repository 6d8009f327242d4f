#include "addin/registration.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "addin/exports.h"
#include "platform/win/registry.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SelfPath() {
  std::unique_ptr<char, decltype(&::free)> self(::realpath("/proc/self/exe", nullptr), &::free);
  return self ? self.get() : "";
}

// The text of one value under HKEY_CLASSES_ROOT, or "<missing>".
std::string ClassesValue(const std::string& key, const std::string& name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) {
    return "<missing>";
  }
  char data[1024] = {};
  DWORD size = sizeof data;
  DWORD type = REG_NONE;
  LSTATUS status = RegQueryValueExA(k, name.c_str(), nullptr, &type,
                                    reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(k);
  if (status != ERROR_SUCCESS || type != REG_SZ) return "<missing>";
  return data;
}

class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_addin_reg_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    win::SetRegistryFile(dir_ + "/registry.reg");
  }
  void TearDown() override {
    win::SetRegistryFile("");
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }
  std::string dir_;
};

TEST_F(RegistrationTest, WritesTheClassProgIdAndTypeLibrary) {
  ASSERT_EQ(DllRegisterServer(), S_OK);
  const std::string self = SelfPath();
  const std::string folder = self.substr(0, self.rfind('/') + 1);
  const std::string clsid = "CLSID\\{AD254684-01B9-4D25-81F9-12483D52969B}";
  const std::string lib = "TypeLib\\{08E52AE2-BC18-4BE0-9FE2-387A8234F0A2}\\1.0";
  const std::string events = "Interface\\{5764CF1F-F38E-4B14-AEDB-90E71233007A}";
  struct Expected {
    std::string key, name, data;
  };
  const Expected expected[] = {
      {clsid, "", "OLQuorVane Class"},
      {clsid + "\\InprocServer32", "", self},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ProgID", "", "OLQuorVane.OLQuorVane"},
      {clsid + "\\Version", "", "1.0"},
      {clsid + "\\Typelib", "", "{08E52AE2-BC18-4BE0-9FE2-387A8234F0A2}"},
      {"OLQuorVane.OLQuorVane", "", "OLQuorVane Class"},
      {"OLQuorVane.OLQuorVane\\CLSID", "", "{AD254684-01B9-4D25-81F9-12483D52969B}"},
      {lib, "", "OLQuorVane Library"},
      {lib + "\\0\\win32", "", self},
      {lib + "\\FLAGS", "", "0"},
      {lib + "\\HELPDIR", "", folder},
      {events, "", "IOLQuorVaneEvents"},
      {events + "\\ProxyStubClsid", "", "{00020420-0000-0000-C000-000000000046}"},
      {events + "\\ProxyStubClsid32", "", "{00020420-0000-0000-C000-000000000046}"},
      {events + "\\TypeLib", "", "{08E52AE2-BC18-4BE0-9FE2-387A8234F0A2}"},
      {events + "\\TypeLib", "Version", "1.0"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(ClassesValue(e.key, e.name), e.data) << e.key << " " << e.name;
  }
  EXPECT_EQ(addin::RegistrationValues(self).size(), std::size(expected));
  // The server and the type library point at a file that is there.
  EXPECT_TRUE(std::filesystem::is_regular_file(ClassesValue(clsid + "\\InprocServer32", "")));
  EXPECT_TRUE(std::filesystem::is_regular_file(ClassesValue(lib + "\\0\\win32", "")));
  EXPECT_TRUE(std::filesystem::is_directory(ClassesValue(lib + "\\HELPDIR", "")));

  // It is in the file, not only in memory.
  win::ReloadRegistry();
  EXPECT_EQ(ClassesValue(clsid + "\\InprocServer32", ""), self);
  // Outlook's own add-in entry is not the server's to write.
  HKEY outlook = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                          "Software\\Microsoft\\Office\\Outlook\\Addins\\OLQuorVane.OLQuorVane", 0,
                          KEY_READ, &outlook),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistrationTest, UnregisterLeavesTheRegistryAsItWas) {
  const std::string seeds[] = {
      "",
      ReadFile(std::string(QV_TESTDATA_DIR) + "/addin/other_registrations.reg"),
  };
  for (const std::string& seed : seeds) {
    win::LoadRegistryText(seed);
    const std::string before = win::RegistryText();
    ASSERT_EQ(DllRegisterServer(), S_OK);
    EXPECT_NE(win::RegistryText(), before);
    ASSERT_EQ(DllRegisterServer(), S_OK);  // again, over itself
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(win::RegistryText(), before);
    // Nothing registered: nothing to remove, no failure.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_EQ(win::RegistryText(), before);
  }
  // The other version of the type library stayed.
  EXPECT_EQ(ClassesValue("TypeLib\\{08E52AE2-BC18-4BE0-9FE2-387A8234F0A2}\\2.0", ""),
            "A later version of the library");
}

TEST_F(RegistrationTest, AFailedRegistrationTakesBackWhatItWrote) {
  // A registry whose file cannot be written: every change fails to save.
  const std::string blocker = dir_ + "/not_a_folder";
  std::ofstream(blocker) << "x";
  win::SetRegistryFile(blocker + "/registry.reg");
  const std::string before = win::RegistryText();
  HRESULT hr = DllRegisterServer();
  EXPECT_TRUE(FAILED(hr));
  // The registry's own error, as an HRESULT of the Win32 facility.
  EXPECT_EQ(static_cast<std::uint32_t>(hr) & 0xFFFF0000u, 0x80070000u);
  EXPECT_EQ(win::RegistryText(), before);
}

}  // namespace
