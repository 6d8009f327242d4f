// A person at a real screen, for tests under a real platform plugin (Qt's
// minimal one, or a display), where boxes and modal forms show for real. This
// user answers them from the user-interface thread's own event loop, as a
// person's click reaches them, whatever thread asked: unlike ScriptedUser,
// which answers a box on the thread that asks for it. So a test finds out
// whether the interface thread is free to show a worker's box at all.
//
// Steps wait until their box or form shows; a box or form that no step
// expects stays on screen. Only the interface thread makes and uses it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/win/message_box.h"

namespace vcl {

class ScreenUser {
 public:
  ScreenUser();
  ~ScreenUser();
  ScreenUser(const ScreenUser&) = delete;
  ScreenUser& operator=(const ScreenUser&) = delete;

  // The next box whose text contains textPart is answered with `answer`
  // (IDOK, IDNO...) by pressing that button.
  ScreenUser& AnswerBox(std::string textPart, int answer);
  // The modal form of this Name: the action runs on each look while the form
  // is the innermost modal one, until it returns true.
  ScreenUser& OnModal(std::string name, std::function<bool(TForm& form)> action);

  // Presses a button as a person does; false when it is hidden or disabled.
  static bool Press(TControl* button);

  // The boxes answered so far, oldest first.
  std::vector<win::MessageBoxRequest> Answered() const;
  std::size_t PendingSteps() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Ends the test program with a failure when the guarded part has not ended
// within the time: a hang of the interface thread becomes a failing test
// instead of a test that never ends.
class HangGuard {
 public:
  HangGuard(std::string what, int seconds);
  ~HangGuard();
  HangGuard(const HangGuard&) = delete;
  HangGuard& operator=(const HangGuard&) = delete;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace vcl
