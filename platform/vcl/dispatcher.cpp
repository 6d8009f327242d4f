#include "platform/vcl/dispatcher.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_support.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/clock.h"
#include "platform/win/ui_thread.h"
#include "platform/win/wide.h"

namespace vcl {
namespace {

struct TimerEntry {
  unsigned interval = 0;
  std::int64_t due = 0;
  std::function<void()> fire;
  bool running = false;
};

// The wake-up hook may be called from any thread, also after the dispatcher
// went away; it reaches the Qt side only through this guarded pointer.
struct WakeTarget {
  std::mutex mutex;
  QObject* target = nullptr;
};

struct State {
  std::map<std::uint64_t, TimerEntry> timers;
  std::uint64_t nextId = 1;
  std::vector<TForm*> modalStack;
  std::atomic<ScriptedUser*> user{nullptr};  // boxes may come from worker threads
  std::atomic<QObject*> pump{nullptr};
  QTimer* heartbeat = nullptr;
  std::shared_ptr<WakeTarget> wake;
};

State& S() {
  static State s;
  return s;
}

std::int64_t Now() { return win::CurrentClock().MonotonicMs(); }

bool Offscreen() {
  return qApp && QGuiApplication::platformName() == QLatin1String("offscreen");
}

// Earliest due time of a timer that may fire; false when none.
bool NextDue(std::int64_t& due) {
  bool found = false;
  for (auto& [id, e] : S().timers) {
    if (e.running) continue;
    if (!found || e.due < due) due = e.due;
    found = true;
  }
  return found;
}

void ScheduleHeartbeat() {
  QTimer* hb = S().heartbeat;
  if (!hb) return;
  std::int64_t due = 0;
  if (!NextDue(due)) {
    hb->stop();
    return;
  }
  std::int64_t wait = std::clamp<std::int64_t>(due - Now(), 0, 60 * 60 * 1000);
  hb->start(static_cast<int>(wait));
}

void FireDueTimers() {
  std::int64_t now = Now();
  std::vector<std::pair<std::int64_t, std::uint64_t>> due;
  for (auto& [id, e] : S().timers) {
    if (!e.running && e.due <= now) due.emplace_back(e.due, id);
  }
  std::sort(due.begin(), due.end());
  for (auto& [when, id] : due) {
    auto it = S().timers.find(id);
    if (it == S().timers.end() || it->second.running) continue;
    it->second.running = true;
    it->second.due = Now() + it->second.interval;
    std::function<void()> fire = it->second.fire;
    struct Done {
      std::uint64_t id;
      ~Done() {
        auto again = S().timers.find(id);
        if (again != S().timers.end()) again->second.running = false;
      }
    } done{id};
    if (fire) fire();
  }
}

void RunDueWork() {
  win::RunPendingUiTasks();
  FireDueTimers();
  ScheduleHeartbeat();
}

// How long a wait sleeps at most before it looks at its condition again: a
// condition that a worker thread changes without posting anything is seen
// this late at the latest. Everything else (a Qt event, a posted task, a
// timer falling due) wakes the wait at once.
constexpr std::int64_t kRecheckMs = 20;

// Sleeps until something arrives for the user-interface thread or `ms` has
// passed, then runs what is due. Never spins: the thread blocks in the event
// loop (or, without Qt, on the task queue) for the whole time.
void WaitForWork(std::int64_t ms) {
  if (ms > 0 && qApp) {
    // The timer only ends the wait; its own event is all it does.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(static_cast<int>(std::min<std::int64_t>(ms, 60 * 60 * 1000)));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  } else if (ms > 0) {
    // No event loop drives the timers: wake for the next one too.
    std::int64_t due = 0;
    if (NextDue(due)) ms = std::clamp<std::int64_t>(due - Now(), 0, ms);
    if (ms > 0) win::WaitForUiTask(static_cast<DWORD>(ms));
  }
  RunDueWork();
}

int ShowRealBox(const win::MessageBoxRequest& request) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(request.caption));
  box.setText(QString::fromStdString(request.text));
  switch (request.type & 0xF0) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  struct Choice {
    QMessageBox::StandardButton button;
    int id;
  };
  std::vector<Choice> choices;
  switch (request.type & 0xF) {
    case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
    case MB_ABORTRETRYIGNORE:
      choices = {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
      break;
    case MB_YESNOCANCEL:
      choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO: choices = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}}; break;
    case MB_RETRYCANCEL: choices = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}}; break;
    default: choices = {{QMessageBox::Ok, IDOK}}; break;
  }
  QMessageBox::StandardButtons buttons;
  for (const Choice& c : choices) buttons |= c.button;
  box.setStandardButtons(buttons);
  int def = win::DefaultMessageBoxAnswer(request.type);
  for (const Choice& c : choices) {
    if (c.id == def) box.setDefaultButton(c.button);
  }
  auto result = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Choice& c : choices) {
    if (c.button == result) return c.id;
  }
  // Closed without a button (Escape, the close box): the cancelling answer.
  for (const Choice& c : choices) {
    if (c.id == IDCANCEL || c.id == IDNO) return c.id;
  }
  return choices.front().id;
}

// A box asked for on another thread. Widgets live on the user-interface
// thread, so the box goes into its task queue and shows when that thread next
// serves the queue (its event loop, or a wait that serves it, see
// win::WaitServingUi); the asking thread waits for the answer.
int AskOnUiThread(const win::MessageBoxRequest& request) {
  struct Ask {
    std::mutex mutex;
    std::condition_variable answered;
    bool started = false;
    bool done = false;
    bool abandoned = false;
    int answer = 0;
  };
  auto ask = std::make_shared<Ask>();
  ask->answer = win::DefaultMessageBoxAnswer(request.type);
  win::PostUiTask([ask, request] {
    {
      std::lock_guard<std::mutex> lock(ask->mutex);
      if (ask->abandoned) return;
      ask->started = true;
    }
    const int answer = ShowRealBox(request);
    {
      std::lock_guard<std::mutex> lock(ask->mutex);
      ask->answer = answer;
      ask->done = true;
    }
    ask->answered.notify_all();
  });
  std::unique_lock<std::mutex> lock(ask->mutex);
  while (!ask->done) {
    if (!ask->started && !S().pump.load()) {
      // The window layer went away before the box could show: nobody will answer.
      ask->abandoned = true;
      break;
    }
    ask->answered.wait_for(lock, std::chrono::milliseconds(100));
  }
  return ask->answer;
}

}  // namespace

void ProcessMessages() {
  if (qApp) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  RunDueWork();
}

void AdvanceTime(std::int64_t ms) {
  auto* manual = dynamic_cast<win::ManualClock*>(&win::CurrentClock());
  if (!manual) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    ProcessMessages();
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      WaitForWork(left.count());
    }
    ProcessMessages();
    return;
  }
  std::int64_t target = Now() + ms;
  ProcessMessages();
  for (;;) {
    std::int64_t due = 0;
    if (!NextDue(due) || due > target) break;
    std::int64_t now = Now();
    if (due > now) manual->Advance(due - now);
    ProcessMessages();
  }
  std::int64_t now = Now();
  if (target > now) manual->Advance(target - now);
  ProcessMessages();
}

bool PumpUntil(const std::function<bool()>& done, std::int64_t maxRealMs) {
  bool manual = dynamic_cast<win::ManualClock*>(&win::CurrentClock()) != nullptr;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxRealMs);
  for (;;) {
    ProcessMessages();
    if (done()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (manual) {
      AdvanceTime(1);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    } else {
      WaitForWork(std::min<std::int64_t>(left.count(), kRecheckMs));
    }
  }
}

TForm* ActiveModalForm() { return S().modalStack.empty() ? nullptr : S().modalStack.back(); }

void CheckModalEnd() {
  TForm* form = ActiveModalForm();
  if (!form || form->modalEnded_) return;
  if (form->modalResult_ != mrNone) {
    if (form->CloseModal()) form->modalEnded_ = true;
  } else if (!form->visible_) {
    // Hidden by the program while modal: nobody could end the loop any more.
    form->modalResult_ = mrCancel;
    form->modalEnded_ = true;
  }
}

int AskMessageBox(const win::MessageBoxRequest& request) {
  if (ScriptedUser* user = S().user) return user->AnswerMessageBox(request);
  if (!qApp || Offscreen()) return win::DefaultMessageBoxAnswer(request.type);
  if (!win::IsUiThread() && S().pump.load()) return AskOnUiThread(request);
  return ShowRealBox(request);
}

namespace detail {

std::uint64_t StartTimer(unsigned intervalMs, std::function<void()> fire) {
  std::uint64_t id = S().nextId++;
  TimerEntry e;
  e.interval = intervalMs;
  e.due = Now() + intervalMs;
  e.fire = std::move(fire);
  S().timers.emplace(id, std::move(e));
  ScheduleHeartbeat();
  return id;
}

void StopTimer(std::uint64_t id) {
  if (id != 0) S().timers.erase(id);
}

void RunModalLoop(TForm& form) {
  State& s = S();
  s.modalStack.push_back(&form);
  struct Pop {
    ~Pop() { S().modalStack.pop_back(); }
  } pop;
  auto endsNow = [&form] {
    CheckModalEnd();
    return form.modalEnded_;
  };
  ScriptedUser* user = s.user.load();
  if (user || Offscreen() || !qApp) {
    bool scripted = user && user->ActOnModal(form);
    if (endsNow()) return;
    ProcessMessages();
    if (endsNow()) return;
    if (scripted) {
      user->NoteProblem("modal form \"" + (form.Name.empty() ? form.Caption.Utf8() : form.Name) +
                          "\" left open; cancelled");
    }
    form.modalResult_ = mrCancel;
    form.modalEnded_ = true;
    return;
  }
  while (!endsNow()) {
    if (Application && Application->Terminated()) {
      form.modalResult_ = mrCancel;
      form.modalEnded_ = true;
      break;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    RunDueWork();
  }
}

void SetScriptedUser(ScriptedUser* user) { S().user = user; }
ScriptedUser* CurrentScriptedUser() { return S().user; }

void InstallDispatcher() {
  State& s = S();
  if (s.pump) return;
  QObject* pump = new QObject;
  s.heartbeat = new QTimer(pump);
  s.heartbeat->setSingleShot(true);
  s.heartbeat->setTimerType(Qt::PreciseTimer);
  QObject::connect(s.heartbeat, &QTimer::timeout, [] { RunDueWork(); });
  s.wake = std::make_shared<WakeTarget>();
  s.wake->target = pump;
  s.pump = pump;
  std::shared_ptr<WakeTarget> wake = s.wake;
  win::SetUiWakeup([wake] {
    std::lock_guard<std::mutex> lock(wake->mutex);
    if (wake->target) QMetaObject::invokeMethod(wake->target, [] { RunDueWork(); }, Qt::QueuedConnection);
  });
  win::SetMessageBoxHandler([](const win::MessageBoxRequest& r) { return AskMessageBox(r); });
  ScheduleHeartbeat();
}

void UninstallDispatcher() {
  State& s = S();
  if (!s.pump) return;
  win::SetUiWakeup(nullptr);
  win::SetMessageBoxHandler(nullptr);
  {
    std::lock_guard<std::mutex> lock(s.wake->mutex);
    s.wake->target = nullptr;
  }
  delete s.pump.exchange(nullptr);
  s.heartbeat = nullptr;
}

}  // namespace detail
}  // namespace vcl
