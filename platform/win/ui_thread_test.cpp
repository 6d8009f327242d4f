#include "platform/win/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

}  // namespace
