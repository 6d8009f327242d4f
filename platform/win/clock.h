// Time. Everything that reads the time goes through the current clock, so a test
// can install a manual one and move time on by hand.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

void GetLocalTime(SYSTEMTIME* time);
DWORD GetTickCount();
ULONGLONG GetTickCount64();
void Sleep(DWORD milliseconds);

namespace win {

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock time as milliseconds since 1970-01-01 00:00 local time.
  virtual std::int64_t LocalMs() = 0;
  // Milliseconds from an arbitrary start; never goes back.
  virtual std::int64_t MonotonicMs() = 0;
  // Blocks the calling thread for the given time of this clock.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The clock in force; the system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (not owned); null restores the system clock.
void SetClock(Clock* clock);

// A clock that moves only when told to. Sleep on it waits (for real) until
// other threads have advanced it far enough, or returns at once when the
// clock is in auto-advance mode.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::int64_t localMs = 0, bool autoAdvance = true);
  ~ManualClock() override;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  std::int64_t LocalMs() override;
  std::int64_t MonotonicMs() override;
  void Sleep(std::uint32_t milliseconds) override;

  void Advance(std::int64_t milliseconds);
  void SetLocalMs(std::int64_t localMs);  // wall time only; the monotonic time stays

 private:
  struct State;
  State* state_;
};

// Calendar conversion for local milliseconds since 1970 (proleptic Gregorian).
SYSTEMTIME SystemTimeFromLocalMs(std::int64_t localMs);
std::int64_t LocalMsFromSystemTime(const SYSTEMTIME& time);

}  // namespace win
