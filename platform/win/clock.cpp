#include "platform/win/clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace win {
namespace {

class SystemClock : public Clock {
 public:
  std::int64_t LocalMs() override {
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local;
    ::localtime_r(&secs, &local);
    return (static_cast<std::int64_t>(secs) + local.tm_gmtoff) * 1000 + ts.tv_nsec / 1000000;
  }
  std::int64_t MonotonicMs() override {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  void Sleep(std::uint32_t milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
};

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};

// Days since 1970-01-01 for a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

Clock& CurrentClock() {
  Clock* c = g_clock.load(std::memory_order_acquire);
  return c ? *c : g_systemClock;
}

void SetClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

struct ManualClock::State {
  std::mutex mutex;
  std::condition_variable moved;
  std::int64_t local;
  std::int64_t monotonic = 0;
  bool autoAdvance;
};

ManualClock::ManualClock(std::int64_t localMs, bool autoAdvance) : state_(new State) {
  state_->local = localMs;
  state_->autoAdvance = autoAdvance;
}

ManualClock::~ManualClock() { delete state_; }

std::int64_t ManualClock::LocalMs() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->local;
}

std::int64_t ManualClock::MonotonicMs() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->monotonic;
}

void ManualClock::Sleep(std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  if (state_->autoAdvance) {
    state_->local += milliseconds;
    state_->monotonic += milliseconds;
    lock.unlock();
    state_->moved.notify_all();
    // A real pause keeps polling loops from spinning.
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return;
  }
  const std::int64_t until = state_->monotonic + milliseconds;
  state_->moved.wait(lock, [&] { return state_->monotonic >= until; });
}

void ManualClock::Advance(std::int64_t milliseconds) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->local += milliseconds;
    state_->monotonic += std::max<std::int64_t>(milliseconds, 0);
  }
  state_->moved.notify_all();
}

void ManualClock::SetLocalMs(std::int64_t localMs) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->local = localMs;
}

SYSTEMTIME SystemTimeFromLocalMs(std::int64_t localMs) {
  const std::int64_t days = FloorDiv(localMs, 86400000);
  std::int64_t rest = localMs - days * 86400000;
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(days, &y, &m, &d);
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
  t.wHour = static_cast<WORD>(rest / 3600000);
  rest %= 3600000;
  t.wMinute = static_cast<WORD>(rest / 60000);
  rest %= 60000;
  t.wSecond = static_cast<WORD>(rest / 1000);
  t.wMilliseconds = static_cast<WORD>(rest % 1000);
  return t;
}

std::int64_t LocalMsFromSystemTime(const SYSTEMTIME& t) {
  return DaysFromCivil(t.wYear, t.wMonth, t.wDay) * 86400000 + t.wHour * 3600000LL +
         t.wMinute * 60000LL + t.wSecond * 1000LL + t.wMilliseconds;
}

}  // namespace win

void GetLocalTime(SYSTEMTIME* time) {
  if (time) *time = win::SystemTimeFromLocalMs(win::CurrentClock().LocalMs());
}

DWORD GetTickCount() { return static_cast<DWORD>(win::CurrentClock().MonotonicMs()); }
ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(win::CurrentClock().MonotonicMs()); }
void Sleep(DWORD milliseconds) { win::CurrentClock().Sleep(milliseconds); }
