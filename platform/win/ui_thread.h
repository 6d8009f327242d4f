// The user-interface thread's task queue. Work that another thread (or a
// notification source such as the mail store's watcher) hands to the user-
// interface thread is posted here and runs there, in posting order. The
// window layer's dispatcher pumps the queue from its event loop; tests pump
// it by hand.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/win/types.h"

namespace win {

using UiTask = std::function<void()>;

// Queues a task for the user-interface thread; safe from any thread.
void PostUiTask(UiTask task);

// Runs the tasks queued so far on the calling thread; returns how many ran.
// Tasks posted while they run wait for the next call.
std::size_t RunPendingUiTasks();

// Number of tasks waiting.
std::size_t PendingUiTaskCount();

// Blocks the calling thread until a task is waiting or the (real) time has
// passed; true when one is waiting. Runs nothing.
bool WaitForUiTask(DWORD milliseconds);

// Marks the calling thread as the user-interface thread.
void SetUiThread();
bool IsUiThread();

// Called after each post, from the posting thread, so an event loop can wake
// up and pump the queue. Null removes it.
void SetUiWakeup(std::function<void()> wakeup);

// Waits of the user-interface thread for another thread. On that thread they
// keep running the tasks other threads post meanwhile (the message boxes a
// worker asks for among them), as a message-waiting wait does: a worker that
// waits for the interface thread while the interface thread waits for it
// would otherwise never end. On any other thread they are the plain waits.
//
// Until done() holds or the time (of the current clock; INFINITE: no limit)
// has passed; true when done() held.
bool WaitServingUi(const std::function<bool()>& done, DWORD milliseconds);
// As WaitForSingleObject: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitServingUi(HANDLE object, DWORD milliseconds);
// As Sleep.
void SleepServingUi(DWORD milliseconds);

}  // namespace win
