// A machine for the client's tests: a drive and a registry of their own (the
// add-in never installed), a fresh profile with its store, the interface
// thread marked.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/store/profile.h"
#include "platform/vcl/forms.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"

namespace host_test {

namespace fs = std::filesystem;

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::TApplication::Ensure();
    win::SetUiThread();
    // A machine the add-in was never installed on.
    win::LoadRegistryText(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Volatile Environment]\n"
        "\"APPDATA\"=\"C:\\\\Users\\\\user\\\\AppData\\\\Roaming\"\n");
    char tmpl[] = "/tmp/qv_host_test_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    win::SetDriveRoot(dir_ + "/drive_c");
    store::Profile profile;
    profile.name = "HostTest";
    profile.storeDir = dir_ + "/store";
    store::SetProfile(profile);
  }
  void TearDown() override {
    win::RunPendingUiTasks();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string dir_;
};

}  // namespace host_test
