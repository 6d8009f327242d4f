#include "platform/store/fault.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace store {
namespace {

std::mutex g_mutex;
std::shared_ptr<FaultHook> g_hook;
// Lets the common no-hook case skip the lock.
std::atomic<bool> g_installed{false};

}  // namespace

void SetFaultHook(FaultHook hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_hook = hook ? std::make_shared<FaultHook>(std::move(hook)) : nullptr;
  g_installed.store(g_hook != nullptr, std::memory_order_release);
}

std::int32_t InjectedFault(std::string_view operation) {
  if (!g_installed.load(std::memory_order_acquire)) return 0;
  std::shared_ptr<FaultHook> hook;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    hook = g_hook;
  }
  return hook ? (*hook)(operation) : 0;
}

}  // namespace store
