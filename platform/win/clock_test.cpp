#include "platform/win/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

TEST(ClockTest, CalendarConversionTable) {
  struct Case {
    WORD y, mo, d, h, mi, s, ms, dow;
  };
  const Case cases[] = {
      {1970, 1, 1, 0, 0, 0, 0, 4},     {2005, 3, 9, 14, 3, 7, 5, 3},
      {2000, 2, 29, 23, 59, 59, 999, 2}, {1899, 12, 30, 12, 0, 0, 0, 6},
      {2026, 12, 31, 1, 2, 3, 4, 4},
  };
  for (const Case& c : cases) {
    SYSTEMTIME t{c.y, c.mo, 0, c.d, c.h, c.mi, c.s, c.ms};
    SYSTEMTIME back = win::SystemTimeFromLocalMs(win::LocalMsFromSystemTime(t));
    EXPECT_EQ(back.wYear, c.y);
    EXPECT_EQ(back.wMonth, c.mo);
    EXPECT_EQ(back.wDay, c.d);
    EXPECT_EQ(back.wHour, c.h);
    EXPECT_EQ(back.wMinute, c.mi);
    EXPECT_EQ(back.wSecond, c.s);
    EXPECT_EQ(back.wMilliseconds, c.ms);
    EXPECT_EQ(back.wDayOfWeek, c.dow) << c.y << "-" << c.mo << "-" << c.d;
  }
}

TEST(ClockTest, ManualClockDrivesLocalTime) {
  SYSTEMTIME t{2005, 3, 0, 9, 14, 3, 7, 5};
  win::ManualClock clock(win::LocalMsFromSystemTime(t));
  win::SetClock(&clock);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(now.wDay, 9);
  EXPECT_EQ(now.wMilliseconds, 5);
  DWORD tick = GetTickCount();
  Sleep(250);  // auto-advance: the clock moves on by the sleep
  GetLocalTime(&now);
  EXPECT_EQ(now.wMilliseconds, 255);
  EXPECT_EQ(GetTickCount() - tick, 250u);
  clock.SetLocalMs(0);
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 1970);
  win::SetClock(nullptr);
  GetLocalTime(&now);
  EXPECT_GE(now.wYear, 2024);
}

TEST(ClockTest, ManualSleepWaitsForAdvance) {
  win::ManualClock clock(0, /*autoAdvance=*/false);
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    clock.Sleep(100);
    woke = true;
  });
  // The sleeper may start before or after any advance; it wakes once 100 ms
  // have passed on the clock after it began.
  std::int64_t advanced = 0;
  while (!woke) {
    clock.Advance(10);
    advanced += 10;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sleeper.join();
  EXPECT_GE(advanced, 100);
}

}  // namespace
