#include "platform/win/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

struct Gate {
  HANDLE go;
  std::atomic<DWORD> seenId{0};
};

DWORD WaitForGo(LPVOID p) {
  auto* g = static_cast<Gate*>(p);
  g->seenId = GetCurrentThreadId();
  WaitForSingleObject(g->go, INFINITE);
  return 42;
}

TEST(ThreadTest, ExitCodeIsStillActiveUntilTheRoutineReturns) {
  Gate gate{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, WaitForGo, &gate, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);  // a wait that times out
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(gate.seenId.load(), id);
  EXPECT_NE(GetCurrentThreadId(), id);
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_FALSE(GetExitCodeThread(t, &code));
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_FAILED);
  CloseHandle(gate.go);
}

TEST(ThreadTest, ClosingTheHandleLeavesTheThreadRunning) {
  Gate gate{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Both {
    Gate* gate;
    HANDLE done;
  } both{&gate, done};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* b = static_cast<Both*>(p);
        WaitForGo(b->gate);
        SetEvent(b->done);
        return 0;
      },
      &both, 0, nullptr);
  ASSERT_NE(t, nullptr);
  CloseHandle(t);
  SetEvent(gate.go);
  EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  CloseHandle(done);
  CloseHandle(gate.go);
}

TEST(ThreadTest, SuspendedThreadStartsOnResume) {
  std::atomic<int> ran{0};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        static_cast<std::atomic<int>*>(p)->store(1);
        return 7;
      },
      &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 10), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  CloseHandle(t);
}

TEST(ThreadTest, InjectedStartFailure) {
  win::SetThreadFault([](LPTHREAD_START_ROUTINE) { return ERROR_NOT_ENOUGH_MEMORY; });
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return 0; }, nullptr, 0, nullptr);
  win::SetThreadFault(nullptr);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

TEST(EventTest, AutoResetReleasesOneWait) {
  HANDLE e = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 5), WAIT_TIMEOUT);
  CloseHandle(e);
}

}  // namespace
