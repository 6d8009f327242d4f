// Threads and events. A thread starts with one pointer argument and leaves an
// exit code; its handle answers STILL_ACTIVE until the routine has returned.
// Handles are those of handle.h: closing a thread's handle does not stop it.
#pragma once

#include <functional>

#include "platform/win/handle.h"
#include "platform/win/types.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

inline constexpr DWORD CREATE_SUSPENDED = 0x4;

// Null on failure (GetLastError tells why).
HANDLE CreateThread(void* security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
// STILL_ACTIVE (259) while the routine runs, then its result.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// The suspend count before the call, or 0xFFFFFFFF for a handle that is no thread.
DWORD ResumeThread(HANDLE thread);
DWORD GetCurrentThreadId();

HANDLE CreateEventA(void* security, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// WAIT_OBJECT_0 when the thread has ended or the event is set, WAIT_TIMEOUT
// after the given real time, WAIT_FAILED for a handle that cannot be waited on.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);

namespace win {

// Anything a handle names that can be waited on.
class Waitable : public KernelObject {
 public:
  // True when signalled within the time (INFINITE waits for ever).
  virtual bool Wait(DWORD milliseconds) = 0;
};

// A test's hook: a non-zero result makes CreateThread fail with that error.
using ThreadFault = std::function<DWORD(LPTHREAD_START_ROUTINE start)>;
void SetThreadFault(ThreadFault fault);

}  // namespace win
