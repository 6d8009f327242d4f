// A hand-over between a caller and the record writer: an entry in the record
// queue that the writer answers when it reaches it, so every line queued
// before it has been handled (written, or lost and reported) by then. A flush
// asks for nothing more; a sync also has the writer put the record log on disk;
// a restart has the writer remove the record log, so the lines queued after it
// start a new file. The writer answers each with the record log closed, so the
// caller can open it at once (unless later lines have started a batch).
//
// The caller waits for the answer for a limited time. When it gives up before
// the writer has taken the hand-over, the writer skips it: a restart the
// caller was told failed is never made later behind its back.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/win/types.h"

class LogHandOver {
 public:
  enum class Kind { kFlush, kSync, kRestart };

  explicit LogHandOver(Kind kind) : kind_(kind) {}
  LogHandOver(const LogHandOver&) = delete;
  LogHandOver& operator=(const LogHandOver&) = delete;

  Kind kind() const { return kind_; }

  // Writer: true when the caller still waits, and the writer must now do what
  // is asked and Answer; false when the caller has given up.
  bool Take();
  void Answer(bool ok, DWORD error);

  // Caller: waits up to the given real time for the writer's answer. True with
  // the answer in *ok and *error; false when the writer did not take the
  // hand-over in time (nothing was done).
  bool Wait(DWORD milliseconds, bool* ok, DWORD* error);

 private:
  enum class State { kQueued, kTaken, kAnswered, kAbandoned };

  const Kind kind_;
  std::mutex mutex_;
  std::condition_variable answered_;
  State state_ = State::kQueued;
  bool ok_ = false;
  DWORD error_ = ERROR_SUCCESS;
};
