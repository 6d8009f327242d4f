#include "training/training_thread.h"

#include <gtest/gtest.h>

#include <thread>

#include "training/training_status.h"

namespace {

// The add-in's view at teardown: once the done flag is up, the run's state and
// results are there and the running flag is down.
TEST(TrainingThread, DoneFlagIsWrittenAfterTheResults) {
  for (int round = 0; round < 200; ++round) {
    _TrainingStatusStruct s;
    std::atomic<BYTE> running{0}, finished{1}, deleteAttachments{0};
    _TrainingThreadParamStruct params{&running, &finished, &deleteAttachments};
    MarkTrainingThreadStarting(params);
    EXPECT_FALSE(TrainingThreadEnded(params));
    EXPECT_EQ(running.load(), 1);
    std::thread worker([&s, &params, round] {
      ResetTrainingStatus(s);
      s.nonSpamDone = 100 + round;
      SetTrainingFailureText(s, "done");
      PublishTrainingState(s, tsCompleted);
      MarkTrainingThreadEnded(params);
    });
    while (!TrainingThreadEnded(params)) std::this_thread::yield();
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(ReadTrainingState(s), tsCompleted);
    EXPECT_EQ(s.nonSpamDone, 100 + round);
    EXPECT_STREQ(s.failureText, "done");
    worker.join();
  }
}

// A training body that ends at once, as a run whose set-up fails does.
std::atomic<int> g_runningSeenAtStart{-1};
DWORD EndAtOnce(LPVOID parameter) {
  auto* params = static_cast<_TrainingThreadParamStruct*>(parameter);
  g_runningSeenAtStart = params->m_TrainingRunning->load();
  MarkTrainingThreadEnded(*params);
  return 0;
}

TEST(TrainingThread, RunThatEndsAtOnceLeavesNoRunningFlag) {
  std::atomic<BYTE> running{0}, finished{1}, deleteAttachments{0};
  _TrainingThreadParamStruct params{&running, &finished, &deleteAttachments};
  // Asked before the thread exists: by then the run must already be marked,
  // whatever the order in which the two threads go on afterwards.
  int runningBeforeTheThread = -1, finishedBeforeTheThread = -1;
  win::SetThreadFault([&](LPTHREAD_START_ROUTINE) -> DWORD {
    runningBeforeTheThread = running.load();
    finishedBeforeTheThread = finished.load();
    return 0;
  });
  DWORD id = 0;
  HANDLE thread = LaunchTrainingThread(&params, EndAtOnce, &id);
  win::SetThreadFault(nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_EQ(runningBeforeTheThread, 1);
  EXPECT_EQ(finishedBeforeTheThread, 0);
  EXPECT_EQ(g_runningSeenAtStart.load(), 1);
  EXPECT_EQ(running.load(), 0);
  EXPECT_TRUE(TrainingThreadEnded(params));
}

TEST(TrainingThread, FailedStartLeavesNoRunUnderWay) {
  win::SetThreadFault([](LPTHREAD_START_ROUTINE) -> DWORD { return ERROR_NOT_ENOUGH_MEMORY; });
  std::atomic<BYTE> running{0}, finished{1}, deleteAttachments{0};
  _TrainingThreadParamStruct params{&running, &finished, &deleteAttachments};
  EXPECT_EQ(LaunchTrainingThread(&params, EndAtOnce, nullptr), nullptr);
  win::SetThreadFault(nullptr);
  EXPECT_EQ(running.load(), 0);
  EXPECT_TRUE(TrainingThreadEnded(params));
}

}  // namespace
