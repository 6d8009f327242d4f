#include "platform/win/ui_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/win/clock.h"
#include "platform/win/thread.h"

namespace win {
namespace {

std::mutex g_mutex;
std::deque<UiTask> g_tasks;
std::condition_variable g_posted;
std::function<void()> g_wakeup;
std::thread::id g_uiThread;
bool g_uiThreadSet = false;

// How long a serving wait leaves posted work waiting at most.
constexpr std::int64_t kServeSliceMs = 5;

}  // namespace

void PostUiTask(UiTask task) {
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tasks.push_back(std::move(task));
    wakeup = g_wakeup;
  }
  g_posted.notify_all();
  if (wakeup) wakeup();
}

std::size_t RunPendingUiTasks() {
  std::deque<UiTask> batch;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    batch.swap(g_tasks);
  }
  for (UiTask& t : batch) {
    if (t) t();
  }
  return batch.size();
}

std::size_t PendingUiTaskCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_tasks.size();
}

bool WaitForUiTask(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(g_mutex);
  const auto waiting = [] { return !g_tasks.empty(); };
  if (milliseconds == INFINITE) {
    g_posted.wait(lock, waiting);
    return true;
  }
  return g_posted.wait_for(lock, std::chrono::milliseconds(milliseconds), waiting);
}

void SetUiThread() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_uiThread = std::this_thread::get_id();
  g_uiThreadSet = true;
}

bool IsUiThread() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_uiThreadSet && g_uiThread == std::this_thread::get_id();
}

void SetUiWakeup(std::function<void()> wakeup) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_wakeup = std::move(wakeup);
}

bool WaitServingUi(const std::function<bool()>& done, DWORD milliseconds) {
  const bool ui = IsUiThread();
  std::int64_t waited = 0;
  for (;;) {
    if (ui) RunPendingUiTasks();
    if (done && done()) return true;
    std::int64_t step = kServeSliceMs;
    if (milliseconds != INFINITE) {
      step = std::min<std::int64_t>(step, static_cast<std::int64_t>(milliseconds) - waited);
      if (step <= 0) return false;
    }
    // The clock may be swapped between steps (tests); each step counts on its own.
    Clock& clock = CurrentClock();
    const std::int64_t before = clock.MonotonicMs();
    clock.Sleep(static_cast<std::uint32_t>(step));
    waited += std::max<std::int64_t>(clock.MonotonicMs() - before, 0);
  }
}

DWORD WaitServingUi(HANDLE object, DWORD milliseconds) {
  if (!IsUiThread()) return WaitForSingleObject(object, milliseconds);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    RunPendingUiTasks();
    DWORD step = static_cast<DWORD>(kServeSliceMs);
    if (milliseconds != INFINITE) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      step = static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, kServeSliceMs));
    }
    const DWORD result = WaitForSingleObject(object, step);
    if (result != WAIT_TIMEOUT) return result;
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
  }
}

void SleepServingUi(DWORD milliseconds) {
  if (!IsUiThread()) {
    Sleep(milliseconds);
    return;
  }
  WaitServingUi(std::function<bool()>(), milliseconds);
}

}  // namespace win
