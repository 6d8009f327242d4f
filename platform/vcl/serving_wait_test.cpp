// Waits of the interface thread for a worker that asks the interface thread
// for a message box, under a real platform plugin: the box shows for real and
// a person answers it there, not on the asking thread.
#include "platform/win/ui_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/vcl/dispatcher.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/screen_user.h"
#include "platform/win/handle.h"
#include "platform/win/message_box.h"
#include "platform/win/thread.h"

namespace {

std::atomic<int> g_answer{0};
std::atomic<bool> g_afterBox{false};

DWORD AskThenEnd(LPVOID) {
  g_answer = MessageBoxA(nullptr, "Keep the new mail?", "Worker", MB_YESNO);
  g_afterBox = true;
  return 0;
}

class ServingWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::TApplication::Ensure();
    g_answer = 0;
    g_afterBox = false;
  }
};

TEST_F(ServingWaitTest, WaitingForAThreadShowsItsBoxAndEndsWithThePersonsAnswer) {
  vcl::ScreenUser person;
  person.AnswerBox("Keep the new mail?", IDNO);  // not the default button
  vcl::HangGuard guard("waiting for a thread that asks for a box", 30);
  HANDLE worker = CreateThread(nullptr, 0, AskThenEnd, nullptr, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  EXPECT_EQ(win::WaitServingUi(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(g_answer.load(), IDNO);
  ASSERT_EQ(person.Answered().size(), 1u);
  EXPECT_EQ(person.Answered()[0].caption, "Worker");
}

TEST_F(ServingWaitTest, WaitingForAConditionShowsTheBoxToo) {
  vcl::ScreenUser person;
  person.AnswerBox("Keep the new mail?", IDYES);
  vcl::HangGuard guard("waiting for a condition while a thread asks for a box", 30);
  HANDLE worker = CreateThread(nullptr, 0, AskThenEnd, nullptr, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  EXPECT_TRUE(win::WaitServingUi([] { return g_afterBox.load(); }, 20000));
  EXPECT_EQ(g_answer.load(), IDYES);
  EXPECT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
  CloseHandle(worker);
}

TEST_F(ServingWaitTest, AWaitThatRunsOutGivesUpAndServesMeanwhile) {
  std::atomic<int> ran{0};
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  win::PostUiTask([&] { ++ran; });
  EXPECT_EQ(win::WaitServingUi(never, 30), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 1);
  win::PostUiTask([&] { ++ran; });
  win::SleepServingUi(20);
  EXPECT_EQ(ran.load(), 2);
  EXPECT_FALSE(win::WaitServingUi([] { return false; }, 20));
  CloseHandle(never);
}

// Another thread's wait is the plain one: the interface thread's work stays
// for the interface thread.
TEST_F(ServingWaitTest, OffTheInterfaceThreadNothingOfItsQueueRuns) {
  std::atomic<bool> ran{false};
  win::PostUiTask([&] { ran = true; });
  std::atomic<bool> ranThere{true};
  HANDLE waiter = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        win::SleepServingUi(20);
        *static_cast<std::atomic<bool>*>(p) = win::PendingUiTaskCount() == 0;
        return 0;
      },
      &ranThere, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(waiter, 5000), WAIT_OBJECT_0);
  CloseHandle(waiter);
  EXPECT_FALSE(ranThere.load());
  EXPECT_FALSE(ran.load());
  win::RunPendingUiTasks();
  EXPECT_TRUE(ran.load());
}

}  // namespace
