#include "training/training_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win/message_box.h"

namespace {

// A scripted host: counts every call, fails or cancels where told.
class ScriptedHost : public TrainingRunHost {
 public:
  ScriptedHost(_TrainingStatusStruct& status, int spam, int nonSpam, int samples)
      : status_(status), spam_(spam), nonSpam_(nonSpam), samples_(samples) {}

  std::map<std::string, int> calls;
  std::vector<int> spamLearned, spamVerified;
  std::string failAt;     // the call that returns false
  std::string cancelAt;   // the call that sets the cancel flag
  std::string throwAt;    // the call that throws
  int stateAtClear = -1;
  bool openedBeforeVerified = false;
  int controlsAtClear = -1;

  win::WideString MiscText(std::string_view key) override {
    return key == "Msg12" ? u"Only %d%% will do" : u"No spam to train with";
  }
  // The walks count the mails they take into the record.
  bool LoadNonSpamMails() override {
    status_.nonSpamCount = nonSpam_;
    return Step("LoadNonSpamMails");
  }
  bool LoadSpamMails() override {
    status_.spamCount = spam_;
    return Step("LoadSpamMails");
  }
  int SpamMailsTaken() override { return spam_; }
  int NonSpamMailsTaken() override { return nonSpam_; }
  int OpenSampleSpam() override {
    Step("OpenSampleSpam");
    return samples_;
  }
  void RewindSampleSpam() override { Step("RewindSampleSpam"); }
  void CloseSampleSpam() override { Step("CloseSampleSpam"); }
  bool CreateDatabase() override { return Step("CreateDatabase"); }
  bool NextPass() override { return Step("NextPass"); }
  bool FinishTraining() override { return Step("FinishTraining"); }
  bool OpenDatabase() override { return Step("OpenDatabase"); }
  void LearnSpamMail(int i) override {
    spamLearned.push_back(i);
    Step("LearnSpamMail");
  }
  void LearnNonSpamMail(int) override { Step("LearnNonSpamMail"); }
  void LearnSampleSpamMail() override { Step("LearnSampleSpamMail"); }
  void ClassifySpamMail(int i, bool) override {
    spamVerified.push_back(i);
    Step("ClassifySpamMail");
  }
  void ClassifyNonSpamMail(int) override { Step("ClassifyNonSpamMail"); }
  void DeleteLogFile() override { Step("DeleteLogFile"); }
  void BaseVerified() override {
    openedBeforeVerified = calls["OpenDatabase"] > 0;
    Step("BaseVerified");
  }
  void ClearMailLists() override {
    stateAtClear = status_.state.load();
    controlsAtClear = status_.controls.load();
    Step("ClearMailLists");
  }

 private:
  bool Step(const std::string& name) {
    ++calls[name];
    if (name == cancelAt) g_TrainingCancel = 1;
    if (name == throwAt) throw std::runtime_error("scripted");
    return name != failAt;
  }
  _TrainingStatusStruct& status_;
  int spam_, nonSpam_, samples_;
};

class TrainingRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ClearRecordedMessageBoxes();
    g_TrainingCancel = 0;
  }
  void TearDown() override { g_TrainingCancel = 0; }
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& box : win::RecordedMessageBoxes()) out.push_back(box.caption + ": " + box.text);
    return out;
  }
  _TrainingStatusStruct status_;
};

TEST_F(TrainingRunTest, BalancedRunCompletes) {
  ScriptedHost host(status_, 100, 100, 40);
  EXPECT_EQ(RunTraining(host, status_, false), tsCompleted);
  EXPECT_EQ(ReadTrainingState(status_), tsCompleted);
  EXPECT_EQ(host.stateAtClear, tsRunning);  // the end state is written last
  EXPECT_EQ(host.calls["OpenSampleSpam"], 0);  // equal sides need no sample spam
  EXPECT_EQ(host.calls["NextPass"], 4);
  EXPECT_EQ(host.calls["LearnSpamMail"], 400);
  EXPECT_EQ(host.calls["LearnNonSpamMail"], 400);
  EXPECT_EQ(host.calls["ClassifySpamMail"], 100);
  EXPECT_EQ(host.calls["ClassifyNonSpamMail"], 100);
  EXPECT_EQ(host.calls["DeleteLogFile"], 1);
  EXPECT_EQ(host.calls["BaseVerified"], 1);
  EXPECT_FALSE(host.openedBeforeVerified);  // the records first, then the base in use
  EXPECT_EQ(host.calls["ClearMailLists"], 1);
  EXPECT_EQ(status_.controls, tcEnable);
  EXPECT_EQ(status_.cycle, 6);
  EXPECT_EQ(status_.phase, phVerifying);
  EXPECT_EQ(status_.spamDone, 100);
  EXPECT_EQ(status_.nonSpamDone, 100);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(TrainingRunTest, SampleSpamTopsUpTheSpamSideOnly) {
  ScriptedHost host(status_, 10, 100, 500);
  EXPECT_EQ(RunTraining(host, status_, true), tsCompleted);
  EXPECT_EQ(status_.spamCount, 100);
  EXPECT_EQ(status_.sampleSpamUsed, 90);  // capped at N - S
  EXPECT_EQ(host.calls["OpenSampleSpam"], 1);
  EXPECT_EQ(host.calls["RewindSampleSpam"], 4);
  EXPECT_EQ(host.calls["CloseSampleSpam"], 1);
  EXPECT_EQ(host.calls["LearnSampleSpamMail"], 360);
  EXPECT_EQ(host.calls["LearnSpamMail"], 40);
  EXPECT_EQ(host.calls["ClassifySpamMail"], 10);  // samples get no record
}

TEST_F(TrainingRunTest, SurplusSpamIsNeverLearned) {
  ScriptedHost host(status_, 150, 100, 0);
  EXPECT_EQ(RunTraining(host, status_, false), tsCompleted);
  ASSERT_FALSE(host.spamLearned.empty());
  EXPECT_EQ(*std::max_element(host.spamLearned.begin(), host.spamLearned.end()), 99);
  EXPECT_EQ(host.spamVerified.size(), 100u);
  EXPECT_EQ(host.calls["OpenSampleSpam"], 0);
}

TEST_F(TrainingRunTest, WhatBecomesOfTheControlsIsReportedBeforeTheEndState) {
  ScriptedHost host(status_, 100, 100, 0);
  EXPECT_EQ(RunTraining(host, status_, false), tsCompleted);
  EXPECT_EQ(host.controlsAtClear, tcEnable);
  EXPECT_EQ(host.stateAtClear, tsRunning);

  // A run cancelled early leaves nothing of the previous run's report.
  ScriptedHost cancelled(status_, 100, 100, 0);
  cancelled.cancelAt = "LoadNonSpamMails";
  EXPECT_EQ(RunTraining(cancelled, status_, false), tsCancelled);
  EXPECT_EQ(status_.controls, tcUnchanged);
}

TEST_F(TrainingRunTest, FailuresEndInTheFailedState) {
  struct Case {
    const char* failAt;
    int spam, nonSpam, samples;
    std::vector<std::string> boxes;
    int phase;
    const char* failureText;
  };
  const Case cases[] = {
      {"LoadNonSpamMails", 100, 100, 0, {}, phLoadingNonSpam, ""},
      {"", 100, 99, 0, {"Quorvane: Only 100% will do"}, phLoadingNonSpam, ""},
      {"LoadSpamMails", 100, 100, 0, {}, phLoadingSpam, ""},
      {"", 0, 100, 0, {"Quorvane: No spam to train with"}, phLoadingSpam, ""},
      {"CreateDatabase", 100, 100, 0, {}, phCreatingBase, ""},
      {"NextPass", 100, 100, 0, {}, phLearning, ""},
      {"FinishTraining", 100, 100, 0, {}, phFinishFailed, ""},
      {"OpenDatabase", 100, 100, 0, {}, phVerifying, kDatabaseFailureText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.failAt) + " " + std::to_string(c.nonSpam));
    win::ClearRecordedMessageBoxes();
    _TrainingStatusStruct status;
    ScriptedHost host(status, c.spam, c.nonSpam, c.samples);
    host.failAt = c.failAt;
    EXPECT_EQ(RunTraining(host, status, false), tsFailed);
    EXPECT_EQ(ReadTrainingState(status), tsFailed);
    EXPECT_EQ(status.controls, tcDisableSpamButtons);
    EXPECT_EQ(host.calls["ClearMailLists"], 1);
    EXPECT_EQ(status.phase, c.phase);
    EXPECT_STREQ(status.failureText, c.failureText);
    EXPECT_EQ(Boxes(), c.boxes);
  }
}

TEST_F(TrainingRunTest, ExactlyTheMinimumOfNonSpamIsEnough) {
  ScriptedHost host(status_, 0, 100, 100);
  EXPECT_EQ(RunTraining(host, status_, false), tsCompleted);
}

TEST_F(TrainingRunTest, CancelWinsAtEveryPoint) {
  struct Case {
    const char* cancelAt;
    const char* failAt;
    int nextPasses;
    int reopened;
    TrainingControls controls;
    int verified;
  };
  const Case cases[] = {
      {"LoadNonSpamMails", "", 0, 0, tcUnchanged, 0},
      {"LoadSpamMails", "", 0, 0, tcUnchanged, 0},
      {"LearnNonSpamMail", "", 1, 0, tcUnchanged, 0},
      {"LearnSampleSpamMail", "", 1, 0, tcUnchanged, 0},
      // A cancelled verification leaves the base usable with the records written so far.
      {"ClassifyNonSpamMail", "", 4, 0, tcUnchanged, 1},
      // After the reopen, before the end: the base is open and the controls
      // follow it although the run reads cancelled.
      {"OpenDatabase", "", 4, 1, tcEnable, 1},
      {"FinishTraining", "FinishTraining", 4, 0, tcDisableSpamButtons, 0},  // a failure is overridden too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelAt);
    g_TrainingCancel = 0;
    _TrainingStatusStruct status;
    ScriptedHost host(status, 50, 100, 100);
    host.cancelAt = c.cancelAt;
    host.failAt = c.failAt;
    EXPECT_EQ(RunTraining(host, status, false), tsCancelled);
    EXPECT_EQ(ReadTrainingState(status), tsCancelled);
    EXPECT_EQ(host.calls["ClearMailLists"], 1);
    EXPECT_EQ(host.calls["NextPass"], c.nextPasses);
    EXPECT_EQ(host.calls["OpenDatabase"], c.reopened);
    EXPECT_EQ(host.calls["CloseSampleSpam"], host.calls["OpenSampleSpam"]);
    EXPECT_EQ(status.controls, c.controls);
    EXPECT_EQ(host.calls["BaseVerified"], c.verified);
  }
}

TEST_F(TrainingRunTest, ExceptionShowsItsBoxAndFails) {
  ScriptedHost host(status_, 10, 100, 100);
  host.throwAt = "LearnSampleSpamMail";
  EXPECT_EQ(RunTraining(host, status_, false), tsFailed);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Quorvane Training: Exception Error raised!!!"});
  EXPECT_EQ(host.calls["CloseSampleSpam"], 1);
  EXPECT_EQ(status_.controls, tcDisableSpamButtons);
}

TEST(FormatWithInteger, OnlyTheIntegerPlaceholderIsFilled) {
  EXPECT_EQ(FormatWithInteger(u"At least %d mails", 100), u"At least 100 mails");
  EXPECT_EQ(FormatWithInteger(u"%d and %d", 7), u"7 and %d");
  EXPECT_EQ(FormatWithInteger(u"%s 100%% %", 1), u"%s 100% %");
  EXPECT_EQ(FormatWithInteger(u"", 1), u"");
}

}  // namespace
