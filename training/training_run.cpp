#include "training/training_run.h"

#include <exception>
#include <string>

#include "platform/win/message_box.h"
#include "training/balance.h"

namespace {

const WCHAR kQuorvane[] = u"Quorvane";

void ShowBox(const win::WideString& text, const WCHAR* caption) {
  MessageBoxW(nullptr, text.c_str(), caption, MB_OK);
}

enum class Course { kCompleted, kFailed, kEnded };

Course RunCourse(TrainingRunHost& host, _TrainingStatusStruct& status, bool deleteAttachments,
                 bool* sampleFileUsed) {
  const win::WideString msg12 = host.MiscText("Msg12");
  const win::WideString msg7 = host.MiscText("Msg7");

  ResetTrainingStatus(status);
  status.totalCycles = kTrainingCycles;
  status.cycle = 1;
  status.phase = phLoadingNonSpam;

  if (!host.LoadNonSpamMails()) return Course::kFailed;
  if (TrainingCancelRequested()) return Course::kEnded;
  const int nonSpam = host.NonSpamMailsTaken();
  if (nonSpam < kMinimumNonSpamMails) {
    ShowBox(FormatWithInteger(msg12, kMinimumNonSpamMails), kQuorvane);
    return Course::kFailed;
  }

  status.phase = phLoadingSpam;
  if (!host.LoadSpamMails()) return Course::kFailed;
  if (TrainingCancelRequested()) return Course::kEnded;
  const int spam = host.SpamMailsTaken();

  int samples = 0;
  if (spam < nonSpam) {
    *sampleFileUsed = true;
    samples = host.OpenSampleSpam();
  }
  std::optional<TrainingBalance> balance = BalanceSides(spam, nonSpam, samples);
  if (!balance) {
    ShowBox(msg7, kQuorvane);
    return Course::kFailed;
  }
  StoreBalance(status, *balance);

  status.phase = phCreatingBase;
  if (!host.CreateDatabase()) return Course::kFailed;

  status.phase = phLearning;
  const PassSteps learn{[&host](int i) { host.LearnSpamMail(i); },
                        [&host] { host.LearnSampleSpamMail(); },
                        [&host](int j) { host.LearnNonSpamMail(j); }};
  for (int pass = 2; pass <= 5; ++pass) {
    if (!host.NextPass()) return Course::kFailed;
    status.cycle = pass;
    if (*sampleFileUsed) host.RewindSampleSpam();
    if (!RunInterleavedPass(status, spam, learn)) return Course::kEnded;
  }

  if (!host.FinishTraining()) {
    status.phase = phFinishFailed;
    return Course::kFailed;
  }
  status.cycle = kTrainingCycles;
  status.learningStarted = 1;
  status.phase = phVerifying;

  host.DeleteLogFile();
  ClassifyTrainingMails(host, status, spam, deleteAttachments);
  host.BaseVerified();
  if (TrainingCancelRequested()) return Course::kEnded;

  if (!host.OpenDatabase()) {
    SetTrainingFailureText(status, kDatabaseFailureText);
    return Course::kFailed;
  }
  return Course::kCompleted;
}

}  // namespace

bool ClassifyTrainingMails(TrainingRunHost& host, _TrainingStatusStruct& status, int spamTaken,
                           bool deleteAttachments) {
  status.spamDone = 0;
  status.nonSpamDone = 0;
  // Sample-spam steps verify nothing: there is no mail to record.
  const PassSteps verify{[&host, deleteAttachments](int i) { host.ClassifySpamMail(i, deleteAttachments); },
                         [] {}, [&host](int j) { host.ClassifyNonSpamMail(j); }};
  return RunInterleavedPass(status, spamTaken, verify);
}

TrainingState RunTraining(TrainingRunHost& host, _TrainingStatusStruct& status,
                          bool deleteAttachments) {
  bool sampleFileUsed = false;
  Course course = Course::kFailed;
  try {
    course = RunCourse(host, status, deleteAttachments, &sampleFileUsed);
  } catch (...) {
    if (sampleFileUsed) host.CloseSampleSpam();
    sampleFileUsed = false;
    ShowBox(u"Exception Error raised!!!", u"Quorvane Training");
    course = Course::kFailed;
  }
  TrainingState state = tsCancelled;
  if (course == Course::kFailed) {
    status.controls = tcDisableSpamButtons;
    state = tsFailed;
  } else if (course == Course::kCompleted) {
    status.controls = tcEnable;
    state = tsCompleted;
  }
  host.ClearMailLists();
  if (sampleFileUsed) host.CloseSampleSpam();
  if (TrainingCancelRequested()) state = tsCancelled;
  PublishTrainingState(status, state);
  return state;
}

win::WideString FormatWithInteger(const win::WideString& text, int value) {
  const std::string digits = std::to_string(value);
  win::WideString out;
  bool replaced = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size()) {
      if (text[i + 1] == u'%') {
        out.push_back(u'%');
        ++i;
        continue;
      }
      if (text[i + 1] == u'd' && !replaced) {
        out.append(digits.begin(), digits.end());
        replaced = true;
        ++i;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}
