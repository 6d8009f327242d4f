#include "platform/vcl/screen_user.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/vcl/dispatcher.h"

namespace vcl {
namespace {

constexpr int kLookIntervalMs = 10;

QMessageBox::StandardButton ButtonFor(int answer) {
  switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

}  // namespace

struct ScreenUser::State {
  struct Step {
    bool isBox = false;
    std::string match;
    int answer = 0;
    std::function<bool(TForm&)> action;
  };
  std::deque<Step> steps;
  std::vector<win::MessageBoxRequest> answered;
  std::unique_ptr<QTimer> timer;
  bool acting = false;

  void Look() {
    if (acting) return;  // an action's own modal loop looks in again
    acting = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{acting};
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      AnswerShownBox(box);
      return;
    }
    TForm* form = ActiveModalForm();
    if (!form) return;
    for (auto it = steps.begin(); it != steps.end(); ++it) {
      if (it->isBox || it->match != form->Name) continue;
      std::function<bool(TForm&)> action = it->action;
      if (action && action(*form)) {
        // The action may have shown boxes that took steps: find ours again.
        for (auto again = steps.begin(); again != steps.end(); ++again) {
          if (!again->isBox && again->match == form->Name) {
            steps.erase(again);
            break;
          }
        }
      }
      return;
    }
  }

  void AnswerShownBox(QMessageBox* box) {
    const std::string text = box->text().toStdString();
    for (auto it = steps.begin(); it != steps.end(); ++it) {
      if (!it->isBox || text.find(it->match) == std::string::npos) continue;
      QAbstractButton* button = box->button(ButtonFor(it->answer));
      if (!button) return;
      answered.push_back({text, box->windowTitle().toStdString(), 0});
      steps.erase(it);
      button->click();
      return;
    }
  }
};

ScreenUser::ScreenUser() : state_(std::make_unique<State>()) {
  state_->timer = std::make_unique<QTimer>();
  state_->timer->setInterval(kLookIntervalMs);
  State* state = state_.get();
  QObject::connect(state_->timer.get(), &QTimer::timeout, [state] { state->Look(); });
  state_->timer->start();
}

ScreenUser::~ScreenUser() { state_->timer->stop(); }

ScreenUser& ScreenUser::AnswerBox(std::string textPart, int answer) {
  State::Step step;
  step.isBox = true;
  step.match = std::move(textPart);
  step.answer = answer;
  state_->steps.push_back(std::move(step));
  return *this;
}

ScreenUser& ScreenUser::OnModal(std::string name, std::function<bool(TForm& form)> action) {
  State::Step step;
  step.match = std::move(name);
  step.action = std::move(action);
  state_->steps.push_back(std::move(step));
  return *this;
}

bool ScreenUser::Press(TControl* button) {
  auto* widget = button ? qobject_cast<QAbstractButton*>(button->Widget()) : nullptr;
  if (!widget || !button->Showing() || !button->Enabled) return false;
  widget->click();
  return true;
}

std::vector<win::MessageBoxRequest> ScreenUser::Answered() const { return state_->answered; }

std::size_t ScreenUser::PendingSteps() const { return state_->steps.size(); }

struct HangGuard::State {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
};

HangGuard::HangGuard(std::string what, int seconds) : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  std::thread([state, what = std::move(what), seconds] {
    std::unique_lock<std::mutex> lock(state->mutex);
    if (state->ended.wait_for(lock, std::chrono::seconds(seconds), [&] { return state->done; })) return;
    std::fprintf(stderr, "FAILED: %s did not end within %d s: the interface thread is stuck\n",
                 what.c_str(), seconds);
    std::fflush(stderr);
    std::_Exit(1);
  }).detach();
}

HangGuard::~HangGuard() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->done = true;
  }
  state_->ended.notify_all();
}

}  // namespace vcl
