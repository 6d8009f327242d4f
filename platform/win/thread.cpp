#include "platform/win/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::atomic<DWORD> g_nextThreadId{1000};
thread_local DWORD t_threadId = 0;

std::mutex g_faultMutex;
win::ThreadFault g_fault;

// Waits on cv until done() or the time runs out; true when done() holds.
template <class Pred>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms,
               Pred done) {
  if (ms == INFINITE) {
    cv.wait(lock, done);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
}

class ThreadObject : public win::Waitable {
 public:
  explicit ThreadObject(bool suspended) : suspended_(suspended ? 1 : 0) {}

  bool Wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    return WaitUntil(cv_, lock, ms, [&] { return finished_; });
  }
  DWORD ExitCode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_ ? exitCode_ : STILL_ACTIVE;
  }
  void Finish(DWORD code) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      exitCode_ = code;
      finished_ = true;
    }
    cv_.notify_all();
  }
  void WaitUntilResumed() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return suspended_ == 0; });
  }
  DWORD Resume() {
    DWORD before;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      before = suspended_;
      if (suspended_ > 0) --suspended_;
    }
    cv_.notify_all();
    return before;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool finished_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
  DWORD suspended_;
};

class EventObject : public win::Waitable {
 public:
  EventObject(bool manual, bool set) : manual_(manual), set_(set) {}
  bool Wait(DWORD ms) override {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!WaitUntil(cv_, lock, ms, [&] { return set_; })) return false;
    if (!manual_) set_ = false;
    return true;
  }
  void Set(bool value) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      set_ = value;
    }
    if (value) cv_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool manual_;
  bool set_;
};

}  // namespace

namespace win {

void SetThreadFault(ThreadFault fault) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(fault);
}

}  // namespace win

DWORD GetCurrentThreadId() {
  if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
  return t_threadId;
}

HANDLE CreateThread(void*, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_fault) {
      if (DWORD e = g_fault(start)) {
        SetLastError(e);
        return nullptr;
      }
    }
  }
  auto object = std::make_shared<ThreadObject>((flags & CREATE_SUSPENDED) != 0);
  DWORD id = g_nextThreadId.fetch_add(1);
  try {
    // The thread keeps its object alive, so closing the handle early is harmless.
    std::thread([object, start, parameter, id] {
      t_threadId = id;
      object->WaitUntilResumed();
      object->Finish(start(parameter));
    }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = id;
  return win::NewHandle(object);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto t = win::HandleAs<ThreadObject>(thread);
  if (!t || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = t->ExitCode();
  return TRUE;
}

DWORD ResumeThread(HANDLE thread) {
  auto t = win::HandleAs<ThreadObject>(thread);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  return t->Resume();
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
  return win::NewHandle(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto e = win::HandleAs<EventObject>(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = win::HandleAs<EventObject>(event);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set(false);
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
  auto w = win::HandleAs<win::Waitable>(object);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return w->Wait(milliseconds) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
