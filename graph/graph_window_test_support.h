// A graph window over a handmade record log, with settings and a training
// status record of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graph/graph_test_support.h"
#include "graph/graph_window.h"
#include "mail/error_log.h"
#include "platform/vcl/dispatcher.h"
#include "platform/win/registry.h"
#include "platform/win/screen.h"
#include "services/log_paths.h"
#include "services/reg_func.h"
#include "training/training_status.h"

namespace graph_test {

inline const std::string kProfileKey = std::string(kProductKey) + "\\Outlook";

inline std::string ArtifactPath(const std::string& name) {
  const char* dir = std::getenv("QV_ARTIFACT_DIR");
  std::filesystem::path base = dir ? dir : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(base);
  return (base / name).string();
}

class GraphWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::TApplication::Ensure();
    win::SetRegistryFile(drive_.Root() + "/registry.reg");
    win::SetScreenSize(1280, 1024);
    vcl::Screen->SetWorkAreaRect(vcl::Rect(0, 0, 1280, 1024));
    SetLogPaths("C:\\Data\\Outlook\\Log\\");
    g_RegFunc = new TRegFunc("Outlook");
    g_TrainingStatus = new _TrainingStatusStruct;
    mail::SetErrorObserver([this](const std::string& line) { errors.push_back(line); });
    win::ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    form.reset();
    mail::SetErrorObserver(nullptr);
    delete g_TrainingStatus;
    g_TrainingStatus = nullptr;
    delete g_RegFunc;
    g_RegFunc = nullptr;
    SetLogPaths("");
    vcl::Screen->SetWorkAreaRect(vcl::TRect());
  }

  TfrmGraph& Window(const std::string& store = kStore) {
    form = std::make_unique<TfrmGraph>(nullptr, store);
    return *form;
  }
  // The window stays hidden: showing it starts Qt's own worker threads, which
  // the thread checker cannot see into.
  void LoadThreaded() {
    form->GenerateGraphNodeList(false);
    ASSERT_TRUE(vcl::PumpUntil([this] { return !form->Loading(); }));
  }
  static std::string Stored(const char* name) {
    std::string text;
    return TRegFunc::ReadRegString(kProfileKey, name, &text) ? text : "<missing>";
  }
  // Presses on the handle and moves the mouse by dy pixels.
  void Drag(int dy) {
    TfrmGraph& w = *form;
    int x = w.Series11->CalcXPos(0), y = w.Series11->CalcYPos(0);
    w.OnMouseDown_Chart1(w.Chart1, vcl::mbLeft, 0, x, y);
    ASSERT_EQ(w.DragIndex(), 0);
    EXPECT_FALSE(w.Chart1->Zoom.Allow);
    w.OnMouseMove_Chart1(w.Chart1, vcl::ssLeft, x, y + dy);
    w.OnMouseUp_Chart1(w.Chart1, vcl::mbLeft, 0, x, y + dy);
    EXPECT_EQ(w.DragIndex(), -1);
    EXPECT_TRUE(w.Chart1->Zoom.Allow);
  }

  graph_test::TempDrive drive_;
  std::unique_ptr<TfrmGraph> form;
  std::vector<std::string> errors;
};

}  // namespace graph_test
