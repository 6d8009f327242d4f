// The training thread: its body RtnTraining, the run StartTraining over the
// run's own objects (training_objects.h), and the single steps that learn and
// verify one mail of a list.
#pragma once

#include "platform/win/types.h"
#include "training/training_thread.h"

// Thread body ("Training Thread"); the argument is the add-in's
// _TrainingThreadParamStruct. Makes the run's objects, runs StartTraining,
// then lowers the running flag and raises the done flag, and frees the
// objects. Returns 0.
DWORD RtnTraining(LPVOID parameter);

// Starts a run from the user-interface thread: the connection's spam folder,
// read there once, goes into the thread block as the run's own reference, then
// routine starts as LaunchTrainingThread starts it. A thread that cannot be
// started gives the reference back at once.
HANDLE LaunchTrainingRun(_TrainingThreadParamStruct* params, LPDWORD threadId,
                         LPTHREAD_START_ROUTINE routine = &RtnTraining);

// The run itself; the outcome is the status record's state.
void StartTraining(BYTE deleteAttachments);

// Learn entry i of g_SpamList / g_NonSpamList; nothing past the end. True when
// the learn succeeded.
bool LearnSpamMail(int index);
bool LearnNonSpamMail(int index);

// Verification record of entry i ("TS" / "TN"); a spam mail verified as spam
// loses its attachments when deleteAttachments is set.
void ClassifySpamMail(int index, bool deleteAttachments);
void ClassifyNonSpamMail(int index);
