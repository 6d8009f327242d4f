#include "platform/vcl/scripted_user.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

#include "platform/vcl/dispatcher.h"
#include "platform/vcl/qt_support.h"
#include "platform/win/wide.h"

namespace vcl {
namespace {

std::string FormLabel(TForm& form) {
  return form.Name.empty() ? std::string("\"").append(form.Caption.Utf8()).append("\"") : form.Name;
}

}  // namespace

ScriptedUser::ScriptedUser() : previous_(detail::CurrentScriptedUser()) { detail::SetScriptedUser(this); }

ScriptedUser::~ScriptedUser() { detail::SetScriptedUser(previous_); }

ScriptedUser& ScriptedUser::OnModal(FormAction action) { return OnModal(std::string(), std::move(action)); }

ScriptedUser& ScriptedUser::OnModal(std::string nameOrCaption, FormAction action) {
  Step s;
  s.match = std::move(nameOrCaption);
  s.action = std::move(action);
  std::lock_guard<std::mutex> lock(mutex_);
  steps_.push_back(std::move(s));
  return *this;
}

ScriptedUser& ScriptedUser::AnswerBox(int answer) { return AnswerBox(std::string(), answer); }

ScriptedUser& ScriptedUser::AnswerBox(std::string textPart, int answer) {
  Step s;
  s.isBox = true;
  s.match = std::move(textPart);
  s.answer = answer;
  std::lock_guard<std::mutex> lock(mutex_);
  steps_.push_back(std::move(s));
  return *this;
}

bool ScriptedUser::ActOnModal(TForm& form) {
  FormAction action;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (steps_.empty() || steps_.front().isBox) {
      problems_.push_back("unplanned modal form " + FormLabel(form));
      return false;
    }
    Step& next = steps_.front();
    if (!next.match.empty() && next.match != form.Name && next.match != form.Caption.Utf8()) {
      problems_.push_back("modal form " + FormLabel(form) + " where the script expected " + next.match);
      return false;
    }
    action = std::move(next.action);
    steps_.pop_front();
  }
  // Unlocked: the action shows further forms and boxes.
  if (action) action(form);
  return true;
}

int ScriptedUser::AnswerMessageBox(const win::MessageBoxRequest& request) {
  std::lock_guard<std::mutex> lock(mutex_);
  boxes_.push_back(request);
  int fallback = win::DefaultMessageBoxAnswer(request.type);
  if (steps_.empty() || !steps_.front().isBox) {
    problems_.push_back("unplanned message box \"" + request.text + "\"");
    return fallback;
  }
  Step next = steps_.front();
  if (!next.match.empty() && request.text.find(next.match) == std::string::npos) {
    problems_.push_back("message box \"" + request.text + "\" where the script expected \"" + next.match + "\"");
    return fallback;
  }
  steps_.pop_front();
  return next.answer;
}

void ScriptedUser::NoteProblem(std::string problem) {
  std::lock_guard<std::mutex> lock(mutex_);
  problems_.push_back(std::move(problem));
}

std::vector<std::string> ScriptedUser::Problems() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return problems_;
}

std::size_t ScriptedUser::PendingSteps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return steps_.size();
}

std::vector<win::MessageBoxRequest> ScriptedUser::Boxes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxes_;
}

bool ScriptedUser::Reachable(TControl* control, const char* what) {
  if (!control) {
    NoteProblem(std::string(what) + " on no control");
    return false;
  }
  bool enabled = true;
  for (TControl* c = control; c; c = c->Parent()) enabled = enabled && c->Enabled;
  if (!control->Showing() || !enabled) {
    NoteProblem(std::string(what) + " on " + qt::Describe(control) +
                (enabled ? ", which is hidden" : ", which is disabled"));
    return false;
  }
  return true;
}

void ScriptedUser::AfterInput() {
  ProcessMessages();
  CheckModalEnd();
}

bool ScriptedUser::Click(TControl* control) {
  if (!Reachable(control, "click")) return false;
  QWidget* w = control->Widget();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->click();
    AfterInput();
    return true;
  }
  return ClickAt(control, w->width() / 2, w->height() / 2);
}

bool ScriptedUser::DblClick(TControl* control) {
  if (!control) return Reachable(control, "double click");
  QWidget* w = control->Widget();
  return DblClickAt(control, w->width() / 2, w->height() / 2);
}

bool ScriptedUser::Tick(TCheckBox* box, bool checked) {
  if (!Reachable(box, "tick")) return false;
  if (box->Checked != checked) static_cast<QAbstractButton*>(box->Widget())->click();
  AfterInput();
  return true;
}

bool ScriptedUser::Type(TEdit* edit, std::u16string_view text) {
  if (!Reachable(edit, "typing")) return false;
  if (edit->ReadOnly) {
    NoteProblem("typing on " + qt::Describe(edit) + ", which is read-only");
    return false;
  }
  edit->SetFocus();
  auto* line = static_cast<QLineEdit*>(edit->Widget());
  line->selectAll();
  line->insert(qt::ToQ(text));
  AfterInput();
  return true;
}

bool ScriptedUser::Type(TEdit* edit, std::string_view utf8) { return Type(edit, win::Utf8ToUtf16(utf8)); }

bool ScriptedUser::Scroll(TScrollBar* bar, int position) {
  if (!Reachable(bar, "scrolling")) return false;
  bar->Scroll(scPosition, position);
  bar->Scroll(scEndScroll, bar->Position);
  AfterInput();
  return true;
}

bool ScriptedUser::CloseBox(TForm* form) {
  if (!form || !form->Visible) {
    NoteProblem("close box of a hidden form");
    return false;
  }
  form->CloseBoxClicked();
  AfterInput();
  return true;
}

namespace {

Qt::MouseButton QtButton(TMouseButton b) {
  return b == mbRight ? Qt::RightButton : b == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

}  // namespace

void ScriptedUser::SendMouse(TControl* control, int type, int x, int y, TMouseButton button) {
  QWidget* w = control->Widget();
  QPointF p(x, y);
  auto t = static_cast<QEvent::Type>(type);
  Qt::MouseButton b = t == QEvent::MouseMove ? Qt::NoButton : QtButton(button);
  if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) held_ |= b;
  if (t == QEvent::MouseButtonRelease) held_ &= ~static_cast<unsigned>(b);
  QMouseEvent e(t, p, w->mapToGlobal(p), b, Qt::MouseButtons::fromInt(static_cast<int>(held_)), Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

bool ScriptedUser::MouseDown(TControl* control, int x, int y, TMouseButton button) {
  if (!Reachable(control, "mouse down")) return false;
  SendMouse(control, QEvent::MouseButtonPress, x, y, button);
  AfterInput();
  return true;
}

bool ScriptedUser::MouseMove(TControl* control, int x, int y) {
  if (!Reachable(control, "mouse move")) return false;
  SendMouse(control, QEvent::MouseMove, x, y, mbLeft);
  AfterInput();
  return true;
}

bool ScriptedUser::MouseUp(TControl* control, int x, int y) {
  if (!Reachable(control, "mouse up")) return false;
  SendMouse(control, QEvent::MouseButtonRelease, x, y, mbLeft);
  AfterInput();
  return true;
}

bool ScriptedUser::ClickAt(TControl* control, int x, int y) {
  if (!Reachable(control, "click")) return false;
  SendMouse(control, QEvent::MouseButtonPress, x, y, mbLeft);
  SendMouse(control, QEvent::MouseButtonRelease, x, y, mbLeft);
  AfterInput();
  return true;
}

bool ScriptedUser::DblClickAt(TControl* control, int x, int y) {
  if (!Reachable(control, "double click")) return false;
  SendMouse(control, QEvent::MouseButtonPress, x, y, mbLeft);
  SendMouse(control, QEvent::MouseButtonRelease, x, y, mbLeft);
  SendMouse(control, QEvent::MouseButtonDblClick, x, y, mbLeft);
  SendMouse(control, QEvent::MouseButtonRelease, x, y, mbLeft);
  AfterInput();
  return true;
}

bool ScriptedUser::PressKey(TControl* control, int virtualKey) {
  if (!Reachable(control, "key press")) return false;
  Qt::Key key;
  switch (virtualKey) {
    case VK_RETURN: key = Qt::Key_Return; break;
    case VK_ESCAPE: key = Qt::Key_Escape; break;
    case VK_F1: key = Qt::Key_F1; break;
    default: key = static_cast<Qt::Key>(virtualKey); break;
  }
  control->SetFocus();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(control->Widget(), &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(control->Widget(), &release);
  AfterInput();
  return true;
}

void ScriptedUser::Wait(std::int64_t ms) {
  AdvanceTime(ms);
  CheckModalEnd();
}

}  // namespace vcl
