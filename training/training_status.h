// The training status record: the choices, progress and outcome of a training
// run, shared without a lock by the pre-training window (before a run), the
// training thread (during it), the training window (which polls it) and the
// graph window (graphOpen).
//
// Every field has one writer at a time and is read and written whole, as an
// atomic. The training thread publishes its outcome by writing `state` last,
// with release ordering (PublishTrainingState); a reader takes `state` first,
// with acquire ordering (ReadTrainingState), and only then reads the results,
// failureText included, which is a plain array for that reason: it is written
// only before the state that announces it and read only after seeing it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

enum TrainingState : std::int32_t {
  tsIdle = 0,       // no run, or its outcome has been shown
  tsRunning = 1,    // a run is under way
  tsCompleted = 2,  // new base reopened, filtering controls enabled
  tsFailed = 3,     // stopped on an error; Spam and Non Spam buttons disabled
  tsCancelled = 4,  // ended while the cancel flag was set
};

// What the run is doing; the training window shows the status text "Status<n>".
// The gaps are the window's own texts.
enum TrainingPhase : std::int32_t {
  phLoadingNonSpam = 6,
  phLoadingSpam = 7,
  phCreatingBase = 8,
  phLearning = 9,
  phFinishFailed = 10,
  phVerifying = 12,
};

// What the add-in is to do with its filtering controls once the run has ended;
// the run reports it, the add-in applies it on the user-interface thread.
enum TrainingControls : std::int32_t {
  tcUnchanged = 0,            // leave them (no run ended yet, or it was cancelled first)
  tcEnable = 1,               // the new base is open: Spam, Non Spam and Performance on
  tcDisableSpamButtons = 2,   // the run failed: Spam and Non Spam off, Performance as it is
};

// Always 6: loading, four learning passes, finishing and verification.
inline constexpr std::int32_t kTrainingCycles = 6;
// Bytes of failureText, its terminating NUL included.
inline constexpr std::size_t kFailureTextSize = 100;

struct _TrainingStatusStruct {
  std::atomic<std::int32_t> totalCycles{0};
  std::atomic<std::int32_t> cycle{0};
  // Spam mails taken while loading; F, the spam documents per pass, from balancing on.
  std::atomic<std::int32_t> spamCount{0};
  std::atomic<std::int32_t> nonSpamCount{0};  // N, non-spam mails taken
  std::atomic<std::int32_t> spamDone{0};
  std::atomic<std::int32_t> nonSpamDone{0};
  std::atomic<std::int32_t> spamToUse{0};         // chosen in the pre-training window
  std::atomic<std::int32_t> nonSpamToUse{0};      // chosen in the pre-training window
  std::atomic<std::int32_t> spamAvailable{0};     // counted before the run
  std::atomic<std::int32_t> nonSpamAvailable{0};  // counted before the run
  std::atomic<std::int32_t> sampleSpamUsed{0};    // sample spams per pass
  std::atomic<std::int32_t> itemsSeen{0};         // items visited by the walk in progress
  std::atomic<float> ratio{0.0f};                 // N / F
  std::atomic<float> spamFactor{0.0f};            // (spam taken + samples) / F
  std::atomic<float> nonSpamFactor{0.0f};         // N / N
  char failureText[kFailureTextSize] = {};        // see the ordering rule above
  std::atomic<std::int32_t> state{tsIdle};
  std::atomic<BYTE> learningStarted{0};
  std::atomic<BYTE> graphOpen{0};
  std::atomic<std::int32_t> phase{0};
  // Written by the run before its end state; read once the thread has ended.
  std::atomic<std::int32_t> controls{tcUnchanged};

  _TrainingStatusStruct() = default;
  _TrainingStatusStruct(const _TrainingStatusStruct&) = delete;
  _TrainingStatusStruct& operator=(const _TrainingStatusStruct&) = delete;
};

// The one record of the add-in, allocated at initialisation and freed at teardown
// by the add-in object, which owns it.
extern _TrainingStatusStruct* g_TrainingStatus;

// 1 asks the training thread to stop. Set by the user-interface thread (Cancel,
// closing the training window), cleared only by the pre-training window's Start,
// polled and never cleared by the run.
extern std::atomic<BYTE> g_TrainingCancel;

// Start of a run: zeroes the counters, progress and failureText, clears
// learningStarted and controls, then publishes tsRunning. The chosen and counted values,
// sampleSpamUsed, the two factors, phase and graphOpen are left as they are.
void ResetTrainingStatus(_TrainingStatusStruct& status);
void ResetTrainingStatus();  // on g_TrainingStatus

// Writes the state after everything the writer wrote before it (release).
void PublishTrainingState(_TrainingStatusStruct& status, TrainingState state);
// Reads the state before anything the reader reads after it (acquire).
TrainingState ReadTrainingState(const _TrainingStatusStruct& status);

// Copies text into failureText with its NUL, cut to fit. Call before the state
// that announces the failure is published.
void SetTrainingFailureText(_TrainingStatusStruct& status, const char* text);

// True while a cancel has been asked for.
bool TrainingCancelRequested();
