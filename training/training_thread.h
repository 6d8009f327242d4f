// The training thread's one argument and the two flags through which the add-in
// learns that a run is under way and that the thread has reached its end.
#pragma once

#include <atomic>

#include "platform/com/com.h"
#include "platform/outlook/outlook.h"
#include "platform/win/thread.h"
#include "platform/win/types.h"

// Made by the add-in object, which owns the three bytes.
struct _TrainingThreadParamStruct {
  _TrainingThreadParamStruct(std::atomic<BYTE>* running = nullptr,
                             std::atomic<BYTE>* finished = nullptr,
                             std::atomic<BYTE>* deleteAttachments = nullptr)
      : m_TrainingRunning(running), m_TrainingFinished(finished),
        m_DeleteAttachments(deleteAttachments) {}

  std::atomic<BYTE>* m_TrainingRunning = nullptr;
  std::atomic<BYTE>* m_TrainingFinished = nullptr;
  std::atomic<BYTE>* m_DeleteAttachments = nullptr;
  // The run's own reference to the spam folder, put here on the user-interface
  // thread before the thread starts (LaunchTrainingRun); the run takes it out
  // and releases it at its end, so a folder the settings replace meanwhile
  // stays alive for the run.
  com::ComPtr<MAPIFolder> m_SpamFolder;
};

// Marks a run as under way. Called before the thread is created, so that a
// thread that ends at once cannot be overtaken by this write and leave the
// running flag set for good.
void MarkTrainingThreadStarting(const _TrainingThreadParamStruct& params);

// Marks the run as under way, then starts routine (the training thread body)
// with params as its argument, running at once. Returns the thread's handle, or
// null when the thread cannot be created; the flags then say again that no run
// is under way and no training thread runs. The caller waits for any previous
// training thread before, and shows its own notice on failure.
HANDLE LaunchTrainingThread(_TrainingThreadParamStruct* params, LPTHREAD_START_ROUTINE routine,
                            LPDWORD threadId);

// The thread's last writes: running cleared, then the done flag, both released
// after everything the run wrote.
void MarkTrainingThreadEnded(const _TrainingThreadParamStruct& params);

// What a waiter polls: acquire, so the run's results are visible once it is true.
bool TrainingThreadEnded(const _TrainingThreadParamStruct& params);
