// Shared set-up for the tests of the log service: a drive root of its own, a
// manual clock, the queue locks, and readers for the files the writers make;
// and a hold on the record writer for the tests of its callers.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/debug.h"
#include "platform/win/file.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "services/common.h"
#include "services/log_paths.h"

// Holds the record writer at the next record it writes, with log.txt open, as
// a busy disk would: until Release, or for the given real time after the
// hold begins. The writer must be stopped before the hold ends.
class RecordWriterHold {
 public:
  explicit RecordWriterHold(std::chrono::milliseconds releaseAfter = std::chrono::minutes(10))
      : releaseAfter_(releaseAfter) {
    win::SetDebugOutputSink([this](std::string_view text) {
      if (text.rfind("Write to log file", 0) != 0) return;
      std::unique_lock<std::mutex> lock(mutex_);
      if (state_ != State::kWaiting) return;
      state_ = State::kHolding;
      changed_.notify_all();
      changed_.wait_for(lock, releaseAfter_, [this] { return state_ == State::kReleased; });
      state_ = State::kReleased;
    });
  }
  ~RecordWriterHold() {
    Release();
    win::SetDebugOutputSink(nullptr);
  }
  RecordWriterHold(const RecordWriterHold&) = delete;
  RecordWriterHold& operator=(const RecordWriterHold&) = delete;

  // True once the writer is held (within a generous real-time limit).
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [this] { return state_ != State::kWaiting; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    state_ = State::kReleased;
    changed_.notify_all();
  }

 private:
  enum class State { kWaiting, kHolding, kReleased };
  const std::chrono::milliseconds releaseAfter_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::kWaiting;
};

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
