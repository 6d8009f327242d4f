// The course of one training run, from loading the mail lists to the end state:
// loading, balancing, four learning passes, finishing, verification, reopening.
// Everything the run asks of the mail layer, the engine and the add-in goes
// through a TrainingRunHost, so the course can run against a scripted host.
//
// The run publishes its end state once, after everything else it writes: a
// cancel request seen at the end makes it tsCancelled whatever the run was about
// to report. What becomes of the add-in's filtering controls goes into the
// record's controls field before that; the run never reaches the controls
// itself, the add-in applies the field once the thread has ended.
#pragma once

#include <string_view>

#include "platform/win/wide.h"
#include "training/training_status.h"

// Fewer non-spam mails than this end the run.
inline constexpr int kMinimumNonSpamMails = 100;
inline constexpr char kDatabaseFailureText[] =
    "Quorvane training failed to create the statistical database.";

class TrainingRunHost {
 public:
  virtual ~TrainingRunHost() = default;

  // [Misc] text of the main language file ("Msg7", "Msg12"); empty by default.
  virtual win::WideString MiscText(std::string_view key) = 0;

  // The folder walks. False: the walk failed (it has reported why).
  virtual bool LoadNonSpamMails() = 0;
  virtual bool LoadSpamMails() = 0;
  virtual int SpamMailsTaken() = 0;     // S
  virtual int NonSpamMailsTaken() = 0;  // N

  // The sample-spam file: opens it if needed and reads its count (0 when it
  // cannot be opened or read); rewinds it and steps over the count; closes it.
  virtual int OpenSampleSpam() = 0;
  virtual void RewindSampleSpam() = 0;
  virtual void CloseSampleSpam() = 0;

  // The engine through the run's own mail-to-engine object.
  virtual bool CreateDatabase() = 0;
  virtual bool NextPass() = 0;
  virtual bool FinishTraining() = 0;
  virtual bool OpenDatabase() = 0;  // with its message box on failure

  virtual void LearnSpamMail(int index) = 0;
  virtual void LearnNonSpamMail(int index) = 0;
  virtual void LearnSampleSpamMail() = 0;
  virtual void ClassifySpamMail(int index, bool deleteAttachments) = 0;
  virtual void ClassifyNonSpamMail(int index) = 0;

  // Restarts the record log; the result does not matter.
  virtual void DeleteLogFile() = 0;
  // Empties both mail lists (the lists stay).
  virtual void ClearMailLists() = 0;

  // The verification records are all written (or the user cancelled them):
  // the finished base may be taken up by a later start. FinishTraining leaves
  // it marked until then.
  virtual void BaseVerified() {}
};

// The run (its status record at start, then its course); returns the end state
// it published.
TrainingState RunTraining(TrainingRunHost& host, _TrainingStatusStruct& status,
                          bool deleteAttachments);

// Verification: one record per real mail learned, in the order of a pass.
// False when a cancel stopped it.
bool ClassifyTrainingMails(TrainingRunHost& host, _TrainingStatusStruct& status, int spamTaken,
                           bool deleteAttachments);

// text with its integer placeholder ("%d") replaced by value and "%%" by "%";
// nothing else in the text is taken as a format.
win::WideString FormatWithInteger(const win::WideString& text, int value);
