// The user-interface thread's dispatcher: one place that runs posted tasks
// (win::PostUiTask), timers, modal loops and message boxes.
//
// With the host's event loop running, Qt drives it: a post wakes the loop,
// timers fire when due. In a test nothing runs unless the test pumps:
// ProcessMessages runs what is due now, AdvanceTime moves time on (with a
// win::ManualClock installed it steps the clock from one timer to the next,
// so a 100 ms timer costs no real time), PumpUntil waits for a condition.
//
// Modal forms and message boxes ask the scripted user when a test installed
// one (see scripted_user.h). Without one they show real windows, except under
// the offscreen platform, where nobody could answer: a box then takes its
// default button and a modal form is cancelled.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win/message_box.h"

namespace vcl {

class TForm;
class ScriptedUser;

// Runs the Qt events, posted tasks and timers that are due now; never blocks.
void ProcessMessages();

// Moves time on by `ms`, running everything that falls due on the way, in
// order. A manual clock is advanced; with the system clock this waits for
// real, asleep in the event loop.
void AdvanceTime(std::int64_t ms);

// Pumps until `done` is true, letting time pass (virtual time in 1 ms steps
// with a manual clock); gives up after `maxRealMs` of real time. True when done.
// On the system clock the thread sleeps in the event loop between looks at
// `done`: it wakes for every event, posted task and timer, and at least every
// few milliseconds for a condition that another thread changes silently.
bool PumpUntil(const std::function<bool()>& done, std::int64_t maxRealMs = 10000);

// The innermost form in a modal loop, or null.
TForm* ActiveModalForm();

// Ends the innermost modal loop now when its form's ModalResult is set and
// its close handlers agree, as the loop does after each event.
void CheckModalEnd();

// What a message box answers (the handler the window layer installs).
int AskMessageBox(const win::MessageBoxRequest& request);

namespace detail {

std::uint64_t StartTimer(unsigned intervalMs, std::function<void()> fire);
void StopTimer(std::uint64_t id);
// Runs the modal loop of a shown form; returns when it ended.
void RunModalLoop(TForm& form);
void SetScriptedUser(ScriptedUser* user);
ScriptedUser* CurrentScriptedUser();
// Installs the wake-up hook, the message-box handler and the Qt side.
void InstallDispatcher();
void UninstallDispatcher();

}  // namespace detail

}  // namespace vcl
