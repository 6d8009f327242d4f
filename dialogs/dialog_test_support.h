// Shared set-up for the dialog tests: a drive and a registry of their own, a
// settings object whose program folder is "C:\Quorvane", language files
// written into its Lang folder, and checks on how a window is laid out.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/win/debug.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/help.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "services/common.h"
#include "services/log_paths.h"
#include "services/reg_func.h"

inline constexpr char kTestProgramPath[] = "C:\\Quorvane";

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::TApplication::Ensure();
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("qv_dialogs_" + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "drive");
    win::SetDriveRoot((root_ / "drive").string());
    win::SetRegistryFile((root_ / "registry.reg").string());
    vcl::Screen->SetWorkAreaRect(vcl::Rect(0, 0, 1280, 984));
    TRegFunc::WriteRegString(kProductKey, "Program Path", kTestProgramPath);
    TRegFunc::WriteRegString(kProductKey, "Data Directory", "C:\\Data");
    g_RegFunc = new TRegFunc("Outlook");
    win::ClearRecordedMessageBoxes();
    win::ClearRecordedHelpRequests();
    win::ClearDebugOutput();
  }
  void TearDown() override {
    delete g_RegFunc;
    g_RegFunc = nullptr;
    vcl::Screen->SetWorkAreaRect(vcl::TRect{});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The log service, for tests that read the error log.
  static void StartLogService() {
    InitLogLocks();
    win::CreateDirectoryTree("C:\\Data\\Outlook\\Log");
    SetLogPaths("C:\\Data\\Outlook\\Log\\");
    g_Common = new TCommon;
  }
  // Stops it (every queued line written) and returns the error log's lines.
  static std::string StopLogServiceAndReadErrors() {
    delete g_Common;
    g_Common = nullptr;
    SetLogPaths("");
    FreeLogLocks();
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(win::HostPath("C:\\Data\\Outlook\\Log")))
      if (e.path().extension() == ".err") all += ReadFile(e.path().string());
    return all;
  }

  static std::string Host(const std::string& windowsPath) { return win::HostPath(windowsPath); }

  // Writes a language file (given as UTF-8) as UTF-16LE with a byte-order mark.
  static void WriteLanguageFile(const std::string& name, const std::string& utf8) {
    std::string dir = std::string(kTestProgramPath) + "\\Lang";
    win::CreateDirectoryTree(dir);
    std::u16string wide = win::Utf8ToUtf16(utf8);
    std::ofstream out(Host(dir + "\\" + name), std::ios::binary);
    out.put('\xFF').put('\xFE');
    for (char16_t c : wide) out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
  }
  // Copies the shipped language file into the program folder.
  static void InstallShippedLanguageFile(const std::string& name) {
    std::string dir = std::string(kTestProgramPath) + "\\Lang";
    win::CreateDirectoryTree(dir);
    std::filesystem::copy_file(std::string(QV_SOURCE_DIR) + "/lang/" + name, Host(dir + "\\" + name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  static std::string ReadFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string Stored(const char* name) {
    std::string text;
    return TRegFunc::ReadRegString(g_RegFunc->ProfileKey(), name, &text) ? text : "<missing>";
  }
  static int HelpRequestsFor(int context) {
    int n = 0;
    for (const auto& r : win::RecordedHelpRequests()) n += r.command == HELP_CONTEXT && static_cast<int>(r.data) == context;
    return n;
  }
  static std::string ArtifactPath(const std::string& name) {
    const char* dir = std::getenv("QV_ARTIFACT_DIR");
    std::filesystem::path base = dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path();
    base /= "dialogs";
    std::filesystem::create_directories(base);
    return (base / name).string();
  }

  // Every visible control lies inside its parent's client area and no two
  // visible siblings overlap (pairs named in `allowed` excepted).
  static void ExpectLaidOut(vcl::TWinControl* parent,
                            const std::vector<std::pair<vcl::TControl*, vcl::TControl*>>& allowed = {}) {
    std::vector<vcl::TControl*> shown;
    for (int i = 0; i < parent->ControlCount(); ++i) {
      vcl::TControl* c = parent->Controls(i);
      if (!c->Visible) continue;
      shown.push_back(c);
      EXPECT_GE(c->Left, 0) << c->Name;
      EXPECT_GE(c->Top, 0) << c->Name;
      EXPECT_LE(c->Right(), parent->ClientWidth) << c->Name << " sticks out of " << parent->Name;
      EXPECT_LE(c->Bottom(), parent->ClientHeight) << c->Name << " sticks out of " << parent->Name;
      if (auto* w = dynamic_cast<vcl::TWinControl*>(c); w && w->ControlCount() > 0) ExpectLaidOut(w, allowed);
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        vcl::TControl* a = shown[i];
        vcl::TControl* b = shown[j];
        bool ok = false;
        for (auto& p : allowed) ok = ok || (p.first == a && p.second == b) || (p.first == b && p.second == a);
        if (ok) continue;
        bool overlap = a->Left < b->Right() && b->Left < a->Right() && a->Top < b->Bottom() && b->Top < a->Bottom();
        EXPECT_FALSE(overlap) << a->Name << " overlaps " << b->Name;
      }
  }

  std::filesystem::path root_;
};
