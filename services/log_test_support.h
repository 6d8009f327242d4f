// Shared set-up for the tests of the log service: a drive root of its own, a
// manual clock, the queue locks, and readers for the files the writers make.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/file.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "services/common.h"
#include "services/log_paths.h"

class LogServiceTest : public ::testing::Test {
 protected:
  // 5 March 2005, 14:03:07.005 local time.
  static std::int64_t March5() {
    SYSTEMTIME t{2005, 3, 0, 5, 14, 3, 7, 5};
    return win::LocalMsFromSystemTime(t);
  }

  void SetUp() override {
    char tmpl[] = "/tmp/qv_log_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    win::SetDriveRoot(root_);
    win::SetClock(&clock_);
    win::ClearRecordedMessageBoxes();
    InitLogLocks();
    SetLogPaths("C:\\Data\\Outlook\\Log\\");
  }
  void TearDown() override {
    SetLogPaths("");
    FreeLogLocks();
    win::SetFileFault(nullptr);
    win::SetWriteLimit(nullptr);
    win::SetMessageBoxHandler(nullptr);
    win::SetClock(nullptr);
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }

  static std::string Read(const std::string& windowsPath) {
    std::ifstream in(win::HostPath(windowsPath), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool Exists(const std::string& windowsPath) {
    return ::access(win::HostPath(windowsPath).c_str(), F_OK) == 0;
  }
  // Waits (for real) until done() holds; false after a generous limit.
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 20000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
  static int BoxesWithText(const std::string& start) {
    int n = 0;
    for (const auto& b : win::RecordedMessageBoxes()) n += b.text.rfind(start, 0) == 0;
    return n;
  }

  win::ManualClock clock_{March5(), /*autoAdvance=*/true};
  std::string root_;
};
