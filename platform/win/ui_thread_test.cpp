#include "platform/win/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/win/clock.h"

namespace {

TEST(UiThread, TasksPostedFromOtherThreadsRunInOrderOnThePumpingThread) {
  win::SetUiThread();
  std::atomic<int> wakeups{0};
  win::SetUiWakeup([&] { ++wakeups; });
  std::vector<int> order;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) win::PostUiTask([&order, i] {
      EXPECT_TRUE(win::IsUiThread());
      order.push_back(i);
    });
  });
  worker.join();
  EXPECT_EQ(win::PendingUiTaskCount(), 3u);
  EXPECT_EQ(win::RunPendingUiTasks(), 3u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(wakeups.load(), 3);
  win::SetUiWakeup(nullptr);
}

TEST(UiThread, TasksPostedWhileRunningWaitForTheNextPump) {
  int ran = 0;
  win::PostUiTask([&] {
    ++ran;
    win::PostUiTask([&] { ++ran; });
  });
  EXPECT_EQ(win::RunPendingUiTasks(), 1u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(win::RunPendingUiTasks(), 1u);
  EXPECT_EQ(ran, 2);
}

// A clock whose time moves by exactly what is slept on it.
class SleepRecordingClock : public win::Clock {
 public:
  std::int64_t LocalMs() override { return now_; }
  std::int64_t MonotonicMs() override { return now_; }
  void Sleep(std::uint32_t milliseconds) override {
    sleeps.push_back(milliseconds);
    now_ += milliseconds;
  }
  std::vector<std::uint32_t> sleeps;

 private:
  std::int64_t now_ = 0;
};

TEST(UiThread, ASleepOffTheInterfaceThreadIsOnePlainSleepThatRunsNoTasks) {
  win::SetUiThread();
  int ran = 0;
  win::PostUiTask([&] { ++ran; });
  SleepRecordingClock clock;
  win::SetClock(&clock);
  std::thread worker([] { win::SleepServingUi(120); });
  worker.join();
  win::SetClock(nullptr);
  EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{120}));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(win::RunPendingUiTasks(), 1u);
}

TEST(UiThread, WaitingForATaskBlocksUntilOneIsPostedOrTheTimeIsUp) {
  win::RunPendingUiTasks();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(win::WaitForUiTask(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

  std::thread poster([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    win::PostUiTask([] {});
  });
  EXPECT_TRUE(win::WaitForUiTask(INFINITE));
  poster.join();
  // A task already waiting answers at once, and the wait runs nothing.
  EXPECT_TRUE(win::WaitForUiTask(0));
  EXPECT_EQ(win::RunPendingUiTasks(), 1u);
}

}  // namespace
