// A scripted user for tests. While one exists, every modal form and every
// message box asks it instead of a person. The script is a queue of steps:
// the next modal form runs the next form step (an action on the form), the
// next message box takes the next box step (a button). Anything that does not
// follow the script (an unplanned box or form, a step of the wrong kind, a
// click on a hidden or disabled control, a modal form the action left open)
// is noted in Problems(), and the program goes on as if nobody answered: the
// box takes its default button, the form is cancelled.
//
// The acting calls (Click, Tick, Type, Scroll, CloseBox) behave as a person's
// input: each reaches the control through its Qt widget, then lets the windows
// react once (ProcessMessages) and ends the modal loop when its form's
// ModalResult is set and the form agrees to close.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/message_box.h"

namespace vcl {

class ScriptedUser {
 public:
  using FormAction = std::function<void(TForm& form)>;

  ScriptedUser();
  ~ScriptedUser();
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  // The next modal form; with a name, only a form whose Name or Caption (UTF-8) it is.
  ScriptedUser& OnModal(FormAction action);
  ScriptedUser& OnModal(std::string nameOrCaption, FormAction action);
  // The next message box is answered with `answer` (IDOK, IDYES...); with a
  // text, only a box whose text contains it.
  ScriptedUser& AnswerBox(int answer);
  ScriptedUser& AnswerBox(std::string textPart, int answer);

  // A person's input. False (and a problem noted) when the control cannot be
  // reached: hidden, disabled, or on a hidden form.
  bool Click(TControl* control);
  bool DblClick(TControl* control);
  bool Tick(TCheckBox* box, bool checked);
  bool Type(TEdit* edit, std::u16string_view text);
  bool Type(TEdit* edit, std::string_view utf8);
  bool Scroll(TScrollBar* bar, int position);
  bool CloseBox(TForm* form);
  // The mouse at a point of the control (client pixels): a press, moves with
  // the button held, a release; ClickAt and DblClickAt do the whole gesture.
  bool MouseDown(TControl* control, int x, int y, TMouseButton button = mbLeft);
  bool MouseMove(TControl* control, int x, int y);
  bool MouseUp(TControl* control, int x, int y);
  bool ClickAt(TControl* control, int x, int y);
  bool DblClickAt(TControl* control, int x, int y);
  // A key pressed while `control` has the focus (VK_RETURN, VK_ESCAPE, VK_F1...).
  bool PressKey(TControl* control, int virtualKey);
  // Lets time pass for the windows (timers fire), then checks the modal loop.
  void Wait(std::int64_t ms);

  std::vector<std::string> Problems() const;
  std::size_t PendingSteps() const;
  // Every box this user was asked, oldest first.
  std::vector<win::MessageBoxRequest> Boxes() const;

  // Called by the dispatcher. Boxes may come from any thread.
  // False when the form was not in the script (noted already).
  bool ActOnModal(TForm& form);
  int AnswerMessageBox(const win::MessageBoxRequest& request);
  void NoteProblem(std::string problem);

 private:
  struct Step {
    bool isBox = false;
    std::string match;
    FormAction action;
    int answer = 0;
  };
  bool Reachable(TControl* control, const char* what);
  void SendMouse(TControl* control, int type, int x, int y, TMouseButton button);
  unsigned held_ = 0;  // Qt mouse buttons held down
  void AfterInput();

  mutable std::mutex mutex_;  // guards the script and the notes
  std::deque<Step> steps_;
  std::vector<std::string> problems_;
  std::vector<win::MessageBoxRequest> boxes_;
  ScriptedUser* previous_ = nullptr;
};

}  // namespace vcl
