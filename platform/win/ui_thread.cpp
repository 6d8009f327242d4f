#include "platform/win/ui_thread.h"

#include <deque>
#include <mutex>
#include <thread>

namespace win {
namespace {

std::mutex g_mutex;
std::deque<UiTask> g_tasks;
std::function<void()> g_wakeup;
std::thread::id g_uiThread;
bool g_uiThreadSet = false;

}  // namespace

void PostUiTask(UiTask task) {
  std::function<void()> wakeup;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_tasks.push_back(std::move(task));
    wakeup = g_wakeup;
  }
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

}  // namespace win
