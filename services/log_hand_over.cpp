#include "services/log_hand_over.h"

#include <chrono>

bool LogHandOver::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (state_ != State::kQueued) return false;
  state_ = State::kTaken;
  return true;
}

void LogHandOver::Answer(bool ok, DWORD error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ok_ = ok;
    error_ = error;
    state_ = State::kAnswered;
  }
  answered_.notify_all();
}

bool LogHandOver::Wait(DWORD milliseconds, bool* ok, DWORD* error) {
  std::unique_lock<std::mutex> lock(mutex_);
  answered_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                     [this] { return state_ == State::kAnswered; });
  if (state_ == State::kQueued) {
    state_ = State::kAbandoned;
    return false;
  }
  // Once taken, the writer is doing it now: its answer comes soon.
  answered_.wait(lock, [this] { return state_ == State::kAnswered; });
  *ok = ok_;
  *error = error_;
  return true;
}
