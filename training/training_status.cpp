#include "training/training_status.h"

#include <cstring>

_TrainingStatusStruct* g_TrainingStatus = nullptr;
std::atomic<BYTE> g_TrainingCancel{0};

void ResetTrainingStatus(_TrainingStatusStruct& status) {
  status.totalCycles = 0;
  status.cycle = 0;
  status.spamCount = 0;
  status.nonSpamCount = 0;
  status.spamDone = 0;
  status.nonSpamDone = 0;
  status.itemsSeen = 0;
  status.ratio = 0.0f;
  std::memset(status.failureText, 0, sizeof status.failureText);
  status.learningStarted = 0;
  status.controls = tcUnchanged;
  PublishTrainingState(status, tsRunning);
}

void ResetTrainingStatus() {
  if (g_TrainingStatus != nullptr) ResetTrainingStatus(*g_TrainingStatus);
}

void PublishTrainingState(_TrainingStatusStruct& status, TrainingState state) {
  status.state.store(state, std::memory_order_release);
}

TrainingState ReadTrainingState(const _TrainingStatusStruct& status) {
  return static_cast<TrainingState>(status.state.load(std::memory_order_acquire));
}

void SetTrainingFailureText(_TrainingStatusStruct& status, const char* text) {
  std::size_t n = text == nullptr ? 0 : std::strlen(text);
  if (n >= sizeof status.failureText) n = sizeof status.failureText - 1;
  std::memset(status.failureText, 0, sizeof status.failureText);
  if (n > 0) std::memcpy(status.failureText, text, n);
}

bool TrainingCancelRequested() { return g_TrainingCancel.load() != 0; }
