#include "dialogs/frm_training.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/caption_fit.h"
#include "dialogs/graph_link.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/clock.h"
#include "training/training_run.h"
#include "training/training_status.h"

namespace {

using namespace vcl;

class FrmTrainingTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_TrainingStatus = &status_;
    dialogs::SetOpenGraphHandler([this] { ++graphOpened_; });
  }
  void TearDown() override {
    dialogs::SetOpenGraphHandler(nullptr);
    g_TrainingStatus = nullptr;
    g_TrainingCancel = 0;
    win::SetClock(nullptr);
    DialogTest::TearDown();
  }
  // A run in progress as the training thread leaves the record.
  void Running(int cycle, int spamCount, int nonSpamCount) {
    ResetTrainingStatus(status_);
    status_.totalCycles = 6;
    status_.cycle = cycle;
    status_.spamCount = spamCount;
    status_.nonSpamCount = nonSpamCount;
  }
  static std::string Text(const TControl* c) { return c->Caption.Utf8(); }
  _TrainingStatusStruct status_;
  int graphOpened_ = 0;
};

TEST_F(FrmTrainingTest, BuiltInTextsAndTheShippedFile) {
  TfrmTraining f(nullptr);
  EXPECT_EQ(f.Caption, "Quorvane");
  EXPECT_EQ(Text(f.Label1), "Total Training Cycle : -");
  EXPECT_EQ(Text(f.Label7), "Status : -");
  EXPECT_EQ(Text(f.btnReview), "Review");
  EXPECT_EQ(f.StatusText(8), u"%d of %d");
  EXPECT_EQ(f.StatusText(14), u"Quorvane is fully installed to protect your email from spam.");
  EXPECT_EQ(Text(f.lblInsufficientEmailMsg), "Insufficient mail to invoke training.");
  EXPECT_EQ(f.Label1->Font->Size, 0);
  EXPECT_EQ(f.lblTrainingCycle->Font->Size, 8);  // the value labels keep the window's font

  InstallShippedLanguageFile(kTrainingLanguageFile);
  TfrmTraining shipped(nullptr);
  for (auto [a, b] : {std::pair<TControl*, TControl*>{f.Label1, shipped.Label1}, {f.Label2, shipped.Label2},
                      {f.Label3, shipped.Label3}, {f.Label4, shipped.Label4}, {f.Label5, shipped.Label5},
                      {f.Label6, shipped.Label6}, {f.Label7, shipped.Label7}, {f.btnHelp, shipped.btnHelp},
                      {f.btnReview, shipped.btnReview}, {f.btnDone, shipped.btnDone},
                      {f.btnCancel, shipped.btnCancel}})
    EXPECT_EQ(a->Caption.Get(), b->Caption.Get()) << a->Name;
  for (int n : {1, 2, 3, 4, 5, 13, 14}) EXPECT_EQ(f.StatusText(n), shipped.StatusText(n)) << n;
}

TEST_F(FrmTrainingTest, ARowCaptionNearTheValueColumnWidensTheWindow) {
  struct Case {
    int offset;  // the caption's right edge relative to the value column
    int growth;
  };
  const Case cases[] = {{5, 15}, {-4, 10}, {-20, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    TfrmTraining f(nullptr);
    const int before = f.Width;
    // Grow the caption until it ends exactly where the case wants it.
    f.Label3->AutoSize = false;
    f.Label3->Width = f.lblTrainingCycle->Left + c.offset - f.Label3->Left;
    f.FitWidth();
    EXPECT_EQ(f.Width - before, c.growth);
  }
}

TEST_F(FrmTrainingTest, TheTimerShowsCountsProgressAndRatio) {
  struct Case {
    const char* name;
    int cycle, spamCount, nonSpamCount, spamDone, nonSpamDone, itemsSeen, spamAvail, nonSpamAvail;
    bool learning;
    float ratio;
    const char* rows[3];
    const char* items;
    int progress;
    const char* ratioText;
  };
  const Case cases[] = {
      {"learning pass", 3, 120, 300, 40, 90, 0, 0, 0, true, 2.5f, {"3 of 6", "40 of 120", "90 of 300"}, "", 30,
       "1 : 2.50"},
      {"reading non-spam", 1, 0, 250, 0, 0, 400, 0, 1000, false, 0, {"1 of 6", "0 of 0", "0 of 250"},
       "Mail Items : 250", 20, "1 : 0.00"},
      {"reading spam", 1, 10, 250, 0, 0, 30, 60, 1000, false, 0, {"1 of 6", "0 of 10", "0 of 250"},
       "Mail Items : 10", 75, "1 : 0.00"},
      {"nothing taken yet", 1, 0, 0, 0, 0, 5, 0, 0, false, 0, {"1 of 6", "0 of 0", "0 of 0"}, "", 0, "1 : 0.00"},
      {"zero divisors", 2, 0, 0, 0, 7, 0, 0, 0, true, 0, {"2 of 6", "0 of 0", "7 of 0"}, "", 0, "1 : 0.00"},
      {"more seen than available", 1, 5, 5, 0, 0, 900, 10, 10, false, 0, {"1 of 6", "0 of 5", "0 of 5"},
       "Mail Items : 5", 100, "1 : 0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmTraining f(nullptr);
    f.Show();
    Running(c.cycle, c.spamCount, c.nonSpamCount);
    status_.spamDone = c.spamDone;
    status_.nonSpamDone = c.nonSpamDone;
    status_.itemsSeen = c.itemsSeen;
    status_.spamAvailable = c.spamAvail;
    status_.nonSpamAvailable = c.nonSpamAvail;
    status_.learningStarted = c.learning;
    status_.ratio = c.ratio;
    f.OnTimer(nullptr);
    EXPECT_EQ(Text(f.lblTrainingCycle), c.rows[0]);
    EXPECT_EQ(Text(f.lblSpamMails), c.rows[1]);
    EXPECT_EQ(Text(f.lblNormalMails), c.rows[2]);
    EXPECT_EQ(Text(f.lblItems), c.items);
    EXPECT_EQ(f.ProgressBar->Position, c.progress);
    if (c.progress || c.learning) {
      EXPECT_EQ(Text(f.lblPercentage), std::to_string(c.progress) + " %");
    }
    EXPECT_EQ(Text(f.lblRatio), c.ratioText);
    EXPECT_TRUE(f.lblItems->Visible);
    EXPECT_FALSE(f.lblStatus2->Visible);
    f.Hide();
  }
}

TEST_F(FrmTrainingTest, LanguageTextsAreNeverTakenAsFormatsBeyondTheirNumbers) {
  WriteLanguageFile(kTrainingLanguageFile,
                    "[Label]\nStatus3=%d/%d %s %n %d\nStatus4=%s items: %d %p\nStatus9=Learning %d %s\n");
  TfrmTraining f(nullptr);
  f.Show();
  Running(1, 12, 0);
  status_.phase = phLearning;
  f.OnTimer(nullptr);
  EXPECT_EQ(Text(f.lblTrainingCycle), "1/6 %s %n %d");
  EXPECT_EQ(Text(f.lblItems), "%s items: 12 %p");
  EXPECT_EQ(Text(f.lblStatus), "Learning %d %s");  // a phase text is shown as it stands
}

TEST_F(FrmTrainingTest, CancelIsOfferedUntilCycleFive) {
  TfrmTraining f(nullptr);
  f.Show();
  for (int cycle : {1, 2, 3, 4}) {
    Running(cycle, 1, 1);
    f.OnTimer(nullptr);
    EXPECT_TRUE(f.btnCancel->Enabled) << cycle;
  }
  Running(5, 1, 1);
  f.OnTimer(nullptr);
  EXPECT_FALSE(f.btnCancel->Enabled);
  f.Hide();
  f.Show();  // the next run offers it again
  EXPECT_TRUE(f.btnCancel->Enabled);
}

TEST_F(FrmTrainingTest, TheClockCountsMonotonicTimeSoALateTickLosesNothing) {
  win::ManualClock clock(win::LocalMsFromSystemTime(SYSTEMTIME{2026, 3, 0, 5, 10, 20, 30, 0}), false);
  win::SetClock(&clock);
  TfrmTraining f(nullptr);
  f.Show();
  Running(3, 1, 1);
  f.OnTimer(nullptr);  // the first tick starts the clock
  EXPECT_EQ(Text(f.lblElapsedTime), "00:00:00");
  clock.Advance(59'000);
  f.OnTimer(nullptr);
  EXPECT_EQ(Text(f.lblElapsedTime), "00:00:59");
  clock.Advance(1'000);
  f.OnTimer(nullptr);
  EXPECT_EQ(Text(f.lblElapsedTime), "00:01:00");
  // The timer stalls for more than a minute: the minute is still counted.
  clock.Advance(61'500);
  f.OnTimer(nullptr);
  EXPECT_EQ(Text(f.lblElapsedTime), "00:02:01");
  clock.Advance(58 * 60'000 - 1'500);
  f.OnTimer(nullptr);
  EXPECT_EQ(Text(f.lblElapsedTime), "01:00:00");
  // A change of the wall clock does not move it.
  clock.SetLocalMs(0);
  f.OnTimer(nullptr);
  EXPECT_EQ(Text(f.lblElapsedTime), "01:00:00");
}

TEST_F(FrmTrainingTest, ACompletedRunStoresItsCountsAndTimeOnce) {
  for (int nonSpam : {80, 100}) {
    SCOPED_TRACE(nonSpam);
    TfrmTraining f(nullptr);
    f.Show();
    Running(6, 50, nonSpam);
    status_.spamToUse = 50;
    status_.nonSpamToUse = nonSpam;
    status_.sampleSpamUsed = 7;
    f.OnTimer(nullptr);
    PublishTrainingState(status_, tsCompleted);
    f.OnTimer(nullptr);
    EXPECT_EQ(ReadTrainingState(status_), tsIdle);
    EXPECT_TRUE(f.btnDone->Visible);
    EXPECT_TRUE(f.btnDone->Enabled);
    EXPECT_FALSE(f.btnCancel->Visible);
    EXPECT_FALSE(f.ProgressBar->Visible);
    EXPECT_EQ(Text(f.lblStatus), "Training Completed.");
    EXPECT_EQ(Text(f.lblStatus2), "Quorvane is fully installed to protect your email from spam.");
    EXPECT_TRUE(f.lblStatus2->Visible);
    EXPECT_FALSE(f.lblItems->Visible);
    EXPECT_EQ(f.lblInsufficientEmailMsg->Visible, nonSpam < 100);
    EXPECT_EQ(Stored("Spam Items Used"), "50");
    EXPECT_EQ(Stored("Non Spam Items Used"), std::to_string(nonSpam));
    EXPECT_EQ(Stored("Sample Spam Used"), "7");
    EXPECT_EQ(Stored("Elapsed Time"), "00:00:00");
    // Idle from now on: later ticks change nothing.
    f.lblStatus->Caption = "untouched";
    f.OnTimer(nullptr);
    EXPECT_EQ(Text(f.lblStatus), "untouched");
  }
}

TEST_F(FrmTrainingTest, AFailedRunShowsItsPhaseAndFailureText) {
  TfrmTraining f(nullptr);
  f.Show();
  Running(3, 10, 150);
  status_.phase = phFinishFailed;
  SetTrainingFailureText(status_, "The base could not be written.");
  PublishTrainingState(status_, tsFailed);
  f.OnTimer(nullptr);
  EXPECT_EQ(ReadTrainingState(status_), tsIdle);
  EXPECT_TRUE(f.btnReview->Visible);
  EXPECT_TRUE(f.btnDone->Visible);
  EXPECT_TRUE(f.btnCancel->Visible);
  EXPECT_FALSE(f.ProgressBar->Visible);
  EXPECT_EQ(Text(f.lblItems), "The base could not be written.");
  EXPECT_EQ(f.lblStatus->Caption.Get(), f.StatusText(10));
  // Closing after the failure hides at once, without asking the run to stop.
  f.Close();
  EXPECT_FALSE(f.Visible);
  EXPECT_EQ(g_TrainingCancel, 0);
}

TEST_F(FrmTrainingTest, ReviewOpensTheTipOrTheGraphAsTheSettingSays) {
  TfrmTraining f(nullptr);
  ScriptedUser user;
  TRegFunc::WriteRegString(g_RegFunc->ProfileKey(), "Reclassificastion Help", "1");
  for (int i = 0; i < 2; ++i) {
    f.Show();
    f.btnReview->Show();
    user.Click(f.btnReview);
    EXPECT_FALSE(f.Visible);
    ASSERT_NE(f.ReviewTip(), nullptr);
    EXPECT_TRUE(f.ReviewTip()->Visible);
    f.ReviewTip()->Hide();
  }
  TfrmHelp* tip = f.ReviewTip();
  EXPECT_EQ(graphOpened_, 0);
  TRegFunc::WriteRegString(g_RegFunc->ProfileKey(), "Reclassificastion Help", "0");
  f.Show();
  f.btnReview->Show();
  user.Click(f.btnReview);
  EXPECT_EQ(graphOpened_, 1);
  EXPECT_EQ(f.ReviewTip(), tip);  // one tip per training window
  EXPECT_FALSE(f.Visible);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

// A run over a small scripted mail store, on a thread of its own.
class SmallStore : public TrainingRunHost {
 public:
  explicit SmallStore(_TrainingStatusStruct& s) : status_(s) {}
  std::atomic<bool> slow{false};
  // From this cycle on the run waits for a cancel, so a test can cancel it
  // mid-run however slowly the machine goes.
  std::atomic<int> holdFromCycle{0};
  win::WideString MiscText(std::string_view) override { return u""; }
  bool LoadNonSpamMails() override {
    for (int i = 1; i <= 150; ++i) {
      status_.nonSpamCount = i;
      status_.itemsSeen = i;
      Pause();
    }
    return true;
  }
  bool LoadSpamMails() override {
    for (int i = 1; i <= 60; ++i) {
      status_.spamCount = i;
      status_.itemsSeen = i;
      Pause();
    }
    return true;
  }
  int SpamMailsTaken() override { return 60; }
  int NonSpamMailsTaken() override { return 150; }
  int OpenSampleSpam() override { return 200; }
  void RewindSampleSpam() override {}
  void CloseSampleSpam() override {}
  bool CreateDatabase() override { return true; }
  bool NextPass() override { return true; }
  bool FinishTraining() override { return true; }
  bool OpenDatabase() override { return true; }
  void LearnSpamMail(int) override { Pause(); }
  void LearnNonSpamMail(int) override { Pause(); }
  void LearnSampleSpamMail() override { Pause(); }
  void ClassifySpamMail(int, bool) override {}
  void ClassifyNonSpamMail(int) override {}
  void DeleteLogFile() override {}
  void ClearMailLists() override {}

 private:
  void Pause() {
    if (slow) std::this_thread::sleep_for(std::chrono::microseconds(200));
    int hold = holdFromCycle;
    while (hold > 0 && status_.cycle >= hold && g_TrainingCancel == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  _TrainingStatusStruct& status_;
};

TEST_F(FrmTrainingTest, AWholeRunOnASmallStoreEndsCompletedAndStored) {
  status_.spamToUse = 60;
  status_.nonSpamToUse = 150;
  status_.spamAvailable = 60;
  status_.nonSpamAvailable = 150;
  TfrmTraining f(nullptr);
  SmallStore host(status_);
  host.slow = true;
  PublishTrainingState(status_, tsRunning);
  f.Show();
  std::thread run([&] { RunTraining(host, status_, false); });
  ASSERT_TRUE(PumpUntil([&] { return f.btnDone->Visible.Get(); }, 60000));
  run.join();
  EXPECT_EQ(ReadTrainingState(status_), tsIdle);
  EXPECT_EQ(Text(f.lblStatus), "Training Completed.");
  EXPECT_EQ(Stored("Non Spam Items Used"), "150");
  EXPECT_EQ(Stored("Spam Items Used"), "60");
  EXPECT_EQ(Text(f.lblTrainingCycle), "6 of 6");
}

TEST_F(FrmTrainingTest, CancellingWhileRunningWaitsForTheRunToStop) {
  status_.spamToUse = 60;
  status_.nonSpamToUse = 150;
  status_.spamAvailable = 60;
  status_.nonSpamAvailable = 150;
  TfrmTraining f(nullptr);
  SmallStore host(status_);
  host.slow = true;
  host.holdFromCycle = 2;
  PublishTrainingState(status_, tsRunning);
  f.Show();
  std::atomic<int> end{-1};
  std::thread run([&] { end = RunTraining(host, status_, false); });
  ASSERT_TRUE(PumpUntil([&] { return status_.cycle >= 2; }, 60000));
  f.OnTimer(nullptr);
  ASSERT_TRUE(f.btnCancel->Enabled);
  ScriptedUser user;
  f.btnCancel->Click();  // returns once the run has stopped
  EXPECT_NE(ReadTrainingState(status_), tsRunning);
  EXPECT_EQ(g_TrainingCancel, 1);
  EXPECT_EQ(Text(f.lblStatus), win::Utf16ToUtf8(f.StatusText(5)));
  EXPECT_EQ(f.ProgressBar->Position, 100);
  EXPECT_FALSE(f.Visible);
  run.join();
  EXPECT_EQ(end, tsCancelled);
  // Cancelled needs nothing more: the state stays for the next run to reset.
  f.OnTimer(nullptr);
  EXPECT_EQ(ReadTrainingState(status_), tsCancelled);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

TEST_F(FrmTrainingTest, LongTranslatedCaptionsKeepTheValuesClear) {
  WriteLanguageFile(kTrainingLanguageFile,
                    "[Label]\nLabel3=Gesamtzahl der verarbeiteten normalen Nachrichten bis jetzt : -\n"
                    "[Button]\nCancel_Button=Abbrechen\n");
  TfrmTraining f(nullptr);
  f.Show();
  Running(2, 10, 150);
  status_.phase = phLearning;
  f.OnTimer(nullptr);
  EXPECT_LT(f.Label3->Right(), f.lblNormalMails->Left);
  ExpectLaidOut(&f, {{f.lblItems, f.lblStatus}});
  f.Hide();
}

// The window in each state a run shows it in, with large counts, the
// built-in and the shipped texts.
TEST_F(FrmTrainingTest, EveryCaptionFitsInEachStateOfARun) {
  for (bool shipped : {false, true}) {
    if (shipped) InstallShippedLanguageFile(kTrainingLanguageFile);
    struct Case {
      const char* name;
      int phase;
      TrainingState end;
    };
    const Case cases[] = {{"learning", phLearning, tsRunning},
                          {"verifying", phVerifying, tsRunning},
                          {"completed with few mails", phVerifying, tsCompleted},
                          {"failed", phFinishFailed, tsFailed}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (shipped ? ", shipped texts" : ", built-in texts"));
      TfrmTraining f(nullptr);
      f.Show();
      Running(4, 123456, 99);
      status_.spamDone = 123456;
      status_.nonSpamDone = 99;
      status_.spamAvailable = 234567;
      status_.nonSpamAvailable = 99;
      status_.ratio = 1234.5f;
      status_.learningStarted = 1;
      status_.phase = c.phase;
      SetTrainingFailureText(status_, "Quorvane training failed to create the statistical database.");
      f.OnTimer(nullptr);
      if (c.end != tsRunning) {
        PublishTrainingState(status_, c.end);
        f.OnTimer(nullptr);
      }
      ProcessMessages();
      EXPECT_EQ(vcl::CutTexts(f), std::vector<std::string>());
      f.Hide();
      PublishTrainingState(status_, tsIdle);
    }
  }
}

}  // namespace
