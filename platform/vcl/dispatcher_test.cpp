#include "platform/vcl/dispatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/clock.h"
#include "platform/win/message_box.h"
#include "platform/win/ui_thread.h"

namespace vcl {
namespace {

class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::Ensure();
    win::SetClock(&clock);
    ProcessMessages();
  }
  void TearDown() override { win::SetClock(nullptr); }
  win::ManualClock clock{0, true};
};

TEST_F(DispatcherTest, TasksPostedFromWorkersRunOnTheUiThreadInOrder) {
  std::vector<int> order;
  std::atomic<int> offThread{0};
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) {
      win::PostUiTask([&, i] {
        if (!win::IsUiThread()) ++offThread;
        order.push_back(i);
      });
    }
  });
  worker.join();
  ProcessMessages();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(offThread, 0);
}

TEST_F(DispatcherTest, APostWakesTheQtEventLoop) {
  bool ran = false;
  std::thread worker([&] { win::PostUiTask([&] { ran = true; }); });
  worker.join();
  // Only Qt's own queue is delivered here: the wake-up hook must have queued the pump.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(ran);
}

TEST_F(DispatcherTest, TimersFireOnVirtualTime) {
  TTimer slow, fast;
  slow.Interval = 100;
  fast.Interval = 1;
  std::vector<std::int64_t> slowTimes;
  int fastTicks = 0;
  std::int64_t start = win::CurrentClock().MonotonicMs();
  slow.OnTimer = [&](TObject* sender) {
    EXPECT_EQ(sender, &slow);
    slowTimes.push_back(win::CurrentClock().MonotonicMs() - start);
  };
  fast.OnTimer = [&](TObject*) { ++fastTicks; };
  AdvanceTime(350);
  EXPECT_EQ(slowTimes, (std::vector<std::int64_t>{100, 200, 300}));
  EXPECT_EQ(fastTicks, 350);
  fast.Enabled = false;
  AdvanceTime(50);
  EXPECT_EQ(fastTicks, 350);
  EXPECT_EQ(slowTimes.size(), 4u);
  EXPECT_EQ(win::CurrentClock().MonotonicMs() - start, 400);
}

TEST_F(DispatcherTest, ChangingTheIntervalRestartsTheTimer) {
  TTimer t;
  t.Interval = 100;
  int ticks = 0;
  t.OnTimer = [&](TObject*) { ++ticks; };
  AdvanceTime(90);
  t.Interval = 100;
  AdvanceTime(90);
  EXPECT_EQ(ticks, 0);
  AdvanceTime(10);
  EXPECT_EQ(ticks, 1);
}

TEST_F(DispatcherTest, ARunningHandlerIsNotEnteredAgain) {
  TTimer t;
  t.Interval = 10;
  int depth = 0, maxDepth = 0, ticks = 0;
  t.OnTimer = [&](TObject*) {
    ++ticks;
    maxDepth = std::max(maxDepth, ++depth);
    if (ticks == 1) AdvanceTime(100);  // pumps while the handler runs
    --depth;
  };
  AdvanceTime(10);
  EXPECT_EQ(maxDepth, 1);
  // The 100 ms inside the handler owe one tick, not ten: missed ticks are not caught up.
  EXPECT_EQ(ticks, 2);
  AdvanceTime(10);
  EXPECT_EQ(ticks, 3);
}

TEST_F(DispatcherTest, ATimerMayDeleteItselfInItsHandler) {
  auto t = std::make_unique<TTimer>();
  t->Interval = 5;
  int ticks = 0;
  t->OnTimer = [&](TObject*) {
    ++ticks;
    t.reset();
  };
  AdvanceTime(50);
  EXPECT_EQ(ticks, 1);
}

TEST_F(DispatcherTest, ATimerEndsAModalLoopThroughModalResult) {
  TForm f;
  TTimer timer(&f);
  timer.Interval = 100;
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    if (++ticks == 3) f.ModalResult = mrOk;
  };
  ScriptedUser user;
  user.OnModal([&](TForm& form) {
    user.Wait(250);
    EXPECT_TRUE(form.Visible);  // two ticks: still open
    user.Wait(50);
  });
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_EQ(ticks, 3);
  EXPECT_TRUE(user.Problems().empty());
}

TEST_F(DispatcherTest, PumpUntilWaitsForAWorkerThread) {
  std::atomic<bool> done{false};
  std::thread worker([&] { done.store(true, std::memory_order_release); });
  EXPECT_TRUE(PumpUntil([&] { return done.load(std::memory_order_acquire); }));
  worker.join();
  EXPECT_FALSE(PumpUntil([] { return false; }, 20));
}

TEST_F(DispatcherTest, AWorkerThreadsBoxIsAnsweredByTheScriptedUser) {
  ScriptedUser user;
  user.AnswerBox("Training Failed", IDOK);
  int answer = 0;
  std::thread worker([&] { answer = MessageBoxA(nullptr, "Training Failed!!!", "Quorvane", MB_OKCANCEL | MB_DEFBUTTON2); });
  worker.join();
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(user.Boxes().size(), 1u);
  EXPECT_TRUE(user.Problems().empty());
}

// Waits on the system clock, where a wait that polls instead of sleeping in
// the event loop shows as processor time.
class RealTimeWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::Ensure();
    ProcessMessages();
  }
};

// Processor time used by the process while `wait` runs, against the time it took.
struct Spent {
  double cpuMs = 0, wallMs = 0;
};
Spent Measure(const std::function<void()>& wait) {
  const std::clock_t cpu = std::clock();
  const auto wall = std::chrono::steady_clock::now();
  wait();
  Spent s;
  s.cpuMs = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
  s.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
  return s;
}

constexpr std::chrono::milliseconds kLate{500};

TEST_F(RealTimeWaitTest, WaitingForAConditionSleepsInTheEventLoop) {
  struct Case {
    const char* what;
    // Makes `done` true after kLate, the way the system's code would.
    std::function<void(std::atomic<bool>& done, std::thread& worker, TTimer& timer)> arrange;
  };
  const Case cases[] = {
      {"a worker posts a task when it is done",
       [](std::atomic<bool>& done, std::thread& worker, TTimer&) {
         worker = std::thread([&done] {
           std::this_thread::sleep_for(kLate);
           done = true;
           win::PostUiTask([] {});
         });
       }},
      {"a timer of the window layer fires",
       [](std::atomic<bool>& done, std::thread&, TTimer& timer) {
         timer.Interval = static_cast<unsigned>(kLate.count());
         timer.OnTimer = [&done](TObject*) { done = true; };
         timer.Enabled = true;
       }},
      {"a worker sets a flag and tells nobody",
       [](std::atomic<bool>& done, std::thread& worker, TTimer&) {
         worker = std::thread([&done] {
           std::this_thread::sleep_for(kLate);
           done = true;
         });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::atomic<bool> done{false};
    std::thread worker;
    TTimer timer;
    timer.Enabled = false;
    c.arrange(done, worker, timer);
    bool ended = false;
    const Spent s = Measure([&] { ended = PumpUntil([&] { return done.load(); }, 5000); });
    if (worker.joinable()) worker.join();
    EXPECT_TRUE(ended);
    EXPECT_GE(s.wallMs, 450.0);
    EXPECT_LT(s.cpuMs, 0.2 * s.wallMs) << "PumpUntil used " << s.cpuMs << " ms of processor time in "
                                       << s.wallMs << " ms";
  }
}

TEST_F(RealTimeWaitTest, LettingTimePassSleepsInTheEventLoop) {
  const Spent s = Measure([] { AdvanceTime(500); });
  EXPECT_GE(s.wallMs, 495.0);
  EXPECT_LT(s.cpuMs, 0.2 * s.wallMs) << "AdvanceTime used " << s.cpuMs << " ms of processor time in "
                                     << s.wallMs << " ms";
}

TEST_F(RealTimeWaitTest, AWaitThatTimesOutTakesItsTimeAsleep) {
  bool ended = true;
  const Spent s = Measure([&] { ended = PumpUntil([] { return false; }, 300); });
  EXPECT_FALSE(ended);
  EXPECT_GE(s.wallMs, 295.0);
  EXPECT_LT(s.cpuMs, 0.2 * s.wallMs) << "PumpUntil used " << s.cpuMs << " ms of processor time in "
                                     << s.wallMs << " ms";
}

}  // namespace
}  // namespace vcl
