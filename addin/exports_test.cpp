// Loads the built add-in library as the mail client does and drives it only
// through its exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include "addin/ol_quorvane_ids.h"
#include "platform/com/com.h"
#include "platform/office/extensibility.h"
#include "platform/win/registry.h"

namespace {

using com::ComPtr;
using CanUnloadNowFn = HRESULT (*)();
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using RegisterFn = HRESULT (*)();

class ExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_addin_dll_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The library keeps a registry of its own, loaded from this file when it
    // is first used; this test reads the same file back.
    ::setenv("QV_REGISTRY_FILE", (dir_ + "/registry.reg").c_str(), 1);
    // The platform's process-wide state inside the library (the registry
    // among it) lives until the process ends, so the library is never
    // actually unmapped.
    library_ = ::dlopen(QV_ADDIN_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(library_, nullptr) << ::dlerror();
    canUnloadNow_ = reinterpret_cast<CanUnloadNowFn>(::dlsym(library_, "DllCanUnloadNow"));
    getClassObject_ = reinterpret_cast<GetClassObjectFn>(::dlsym(library_, "DllGetClassObject"));
    register_ = reinterpret_cast<RegisterFn>(::dlsym(library_, "DllRegisterServer"));
    unregister_ = reinterpret_cast<RegisterFn>(::dlsym(library_, "DllUnregisterServer"));
    ASSERT_TRUE(canUnloadNow_ && getClassObject_ && register_ && unregister_);
  }
  void TearDown() override {
    if (library_) {
      EXPECT_EQ(canUnloadNow_(), S_OK);
      ::dlclose(library_);
    }
    win::SetRegistryFile("");
    ::unsetenv("QV_REGISTRY_FILE");
    std::string cmd = "rm -rf '" + dir_ + "'";
    (void)std::system(cmd.c_str());
  }

  std::string dir_;
  void* library_ = nullptr;
  CanUnloadNowFn canUnloadNow_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  RegisterFn register_ = nullptr;
  RegisterFn unregister_ = nullptr;
};

TEST_F(ExportsTest, OnlyTheFourEntryPointsAreExported) {
  // The library's dynamic symbol table, as the binary tools list it.
  std::string command = std::string("nm -D --defined-only '") + QV_ADDIN_LIBRARY + "' 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> defined;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    std::string::size_type space = text.find_last_of(' ');
    std::string name = text.substr(space + 1);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    if (!name.empty()) defined.insert(name);
  }
  if (::pclose(pipe) != 0 && defined.empty()) GTEST_SKIP() << "nm is not available";
  // Version-script nodes show up as absolute symbols; they are no code.
  defined.erase("VERS_1.0");
  const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject",
                                          "DllRegisterServer", "DllUnregisterServer"};
  EXPECT_EQ(defined, expected);
}

TEST_F(ExportsTest, CreatesTheAddinObjectThroughItsClassFactory) {
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(getClassObject_(DIID_IOLQuorVaneEvents, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);

  ComPtr<IClassFactory> factory;
  ASSERT_EQ(getClassObject_(CLSID_OLQuorVane, IID_IClassFactory, factory.PutVoid()), S_OK);
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  ComPtr<_IDTExtensibility2> addin;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID__IDTExtensibility2, addin.PutVoid()), S_OK);
  factory.Reset();
  EXPECT_EQ(canUnloadNow_(), S_FALSE);
  EXPECT_EQ(addin->OnAddInsUpdate(nullptr), S_OK);
  EXPECT_EQ(addin->OnBeginShutdown(nullptr), E_NOTIMPL);
  UINT infos = 0;
  EXPECT_EQ(addin->GetTypeInfoCount(&infos), S_OK);
  EXPECT_EQ(infos, 1u);
  EXPECT_TRUE(addin.As<IConnectionPointContainer>());
  addin.Reset();
  EXPECT_EQ(canUnloadNow_(), S_OK);
}

TEST_F(ExportsTest, RegistersItsOwnFileAndUnregistersCleanly) {
  win::SetRegistryFile(dir_ + "/registry.reg");
  const std::string before = win::RegistryText();

  // The library writes the registry this program reads: one registry for both.
  ASSERT_EQ(register_(), S_OK);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                          "CLSID\\{AD254684-01B9-4D25-81F9-12483D52969B}\\InprocServer32", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  char path[4096] = {};
  DWORD size = sizeof path;
  ASSERT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  std::unique_ptr<char, decltype(&::free)> library(::realpath(QV_ADDIN_LIBRARY, nullptr), &::free);
  ASSERT_TRUE(library);
  EXPECT_STREQ(path, library.get());
  // The type library is the one this file holds.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT,
                          "TypeLib\\{08E52AE2-BC18-4BE0-9FE2-387A8234F0A2}\\1.0\\0\\win32", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  size = sizeof path;
  ASSERT_EQ(RegQueryValueExA(key, "", nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_STREQ(path, library.get());

  ASSERT_EQ(unregister_(), S_OK);
  EXPECT_EQ(win::RegistryText(), before);
}

}  // namespace
