#include "dialogs/frm_pre_training.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/caption_fit.h"
#include "dialogs/frm_confirm_dlg.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/thread.h"
#include "training/training_status.h"

namespace {

using namespace vcl;

struct Counts {
  int prevSample = 0, prevSpam = 0, prevNonSpam = 0, sampleAvail = 0, spamAvail = 0, nonSpamAvail = 0;
};

class FrmPreTrainingTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_TrainingStatus = &status_;
  }
  void TearDown() override {
    g_TrainingStatus = nullptr;
    g_TrainingCancel = 0;
    DialogTest::TearDown();
  }
  static void Take(TfrmPreTraining& f, const Counts& c) {
    PreTrainingCount done;
    done.prevSampleSpamUsed = c.prevSample;
    done.prevSpamUsed = c.prevSpam;
    done.prevNonSpamUsed = c.prevNonSpam;
    done.sampleSpamAvail = c.sampleAvail;
    done.spamAvail = c.spamAvail;
    done.nonSpamAvail = c.nonSpamAvail;
    f.TakeCounts(done);
  }
  static std::string Text(const TControl* c) { return c->Caption.Utf8(); }
  _TrainingStatusStruct status_;
};

TEST_F(FrmPreTrainingTest, BuiltInTextsAndTheShippedFileAgree) {
  TfrmPreTraining f(nullptr);
  EXPECT_EQ(f.Caption, "Quorvane Training Settings");
  EXPECT_EQ(f.GroupBox2->Caption, "Previous Training");
  EXPECT_EQ(f.GroupBox1->Caption, "Current Setting");
  EXPECT_EQ(f.Label12->Caption, "Used  for Training");
  EXPECT_EQ(f.btnYes->Caption, "Start");
  EXPECT_EQ(f.ScrollBar1->HelpContext, 10);
  EXPECT_EQ(f.ScrollBar1->Hint, "Specify the various mail items used for training");
  EXPECT_EQ(f.GroupBox1->Width, f.GroupBox2->Width);

  InstallShippedLanguageFile(kPreTrainingLanguageFile);
  TfrmPreTraining shipped(nullptr);
  std::vector<std::pair<TControl*, TControl*>> pairs = {
      {f.Label1, shipped.Label1},   {f.Label2, shipped.Label2},     {f.lblLoading, shipped.lblLoading},
      {f.GroupBox2, shipped.GroupBox2}, {f.Label6, shipped.Label6}, {f.Label9, shipped.Label9},
      {f.Label7, shipped.Label7},   {f.Label10, shipped.Label10},   {f.GroupBox1, shipped.GroupBox1},
      {f.Label3, shipped.Label3},   {f.Label12, shipped.Label12},   {f.Label11, shipped.Label11},
      {f.Label5, shipped.Label5},   {f.Label4, shipped.Label4},     {f.Label8, shipped.Label8},
      {f.chkDelAttachment, shipped.chkDelAttachment}, {f.lblAlert, shipped.lblAlert},
      {f.btnHelp, shipped.btnHelp}, {f.btnYes, shipped.btnYes},     {f.btnNo, shipped.btnNo}};
  for (auto [a, b] : pairs) EXPECT_EQ(a->Caption.Get(), b->Caption.Get()) << a->Name;
  // The shipped file supplies the fewer-than-100 notice, with 100 put in.
  Take(shipped, {0, 0, 0, 0, 10, 99});
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_NE(win::RecordedMessageBoxes()[0].text.find("100"), std::string::npos);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].text.find("%"), std::string::npos);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Quorvane");
}

TEST_F(FrmPreTrainingTest, TheProposalFollowsThePreviousRunAndWhatIsAvailable) {
  struct Case {
    const char* name;
    Counts in;
    int nonSpamUsed, spamUsed, sampleUsed, barMax, barPosition;
  };
  const Case cases[] = {
      {"exactly 100, no previous run", {0, 0, 0, 0, 40, 100}, 100, 40, 0, 100, 100},
      {"no previous run", {0, 0, 0, 1000, 500, 800}, 800, 500, 300, 800, 800},
      {"one previous count 0", {0, 200, 0, 1000, 500, 800}, 800, 500, 300, 800, 800},
      {"previous 300/200, plenty now", {0, 200, 300, 1000, 500, 1000}, 300, 200, 100, 1000, 300},
      {"previous 300/200, less non-spam than spam", {0, 200, 300, 1000, 400, 250}, 250, 250, 0, 250, 250},
      {"sample spam short", {0, 0, 0, 50, 200, 500}, 500, 200, 50, 500, 500},
      {"previous below 100", {0, 30, 60, 0, 500, 1000}, 60, 30, 0, 1000, 100},
      {"previous spam above non-spam", {0, 300, 200, 1000, 250, 1000}, 200, 250, 0, 1000, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmPreTraining f(nullptr);
    f.StartPreTraining();
    EXPECT_FALSE(f.btnYes->Enabled);
    WaitForSingleObject(f.ThreadHandle(), INFINITE);
    Take(f, c.in);
    EXPECT_FALSE(f.Loading());
    EXPECT_EQ(Text(f.lblNonSpamUsed), std::to_string(c.nonSpamUsed));
    EXPECT_EQ(Text(f.lblSpamUsed), std::to_string(c.spamUsed));
    EXPECT_EQ(Text(f.lblSampleSpamUsed), std::to_string(c.sampleUsed));
    EXPECT_EQ(Text(f.lblNonSpamAvail), std::to_string(c.in.nonSpamAvail));
    EXPECT_EQ(f.ScrollBar1->Min, 100);
    EXPECT_EQ(f.ScrollBar1->Max, c.barMax);
    EXPECT_EQ(f.ScrollBar1->Position, c.barPosition);
    EXPECT_EQ(Text(f.lblMinVal), "100");
    EXPECT_EQ(Text(f.lblMaxVal), std::to_string(c.barMax));
    EXPECT_TRUE(f.btnYes->Enabled);
    EXPECT_TRUE(win::RecordedMessageBoxes().empty());
  }
}

TEST_F(FrmPreTrainingTest, NegativeCountsAreShownAndUsedAsZero) {
  TfrmPreTraining f(nullptr);
  Take(f, {-5, -7, -9, -1000, -3, 500});
  EXPECT_EQ(Text(f.lblPrevSampleSpamUsed), "0");
  EXPECT_EQ(Text(f.lblPrevSpamUsed), "0");
  EXPECT_EQ(Text(f.lblSampleSpamAvail), "0");
  EXPECT_EQ(Text(f.lblSpamAvail), "0");
  EXPECT_EQ(Text(f.lblSpamUsed), "0");
  EXPECT_EQ(Text(f.lblSampleSpamUsed), "0");
}

TEST_F(FrmPreTrainingTest, TooFewNonSpamItemsKeepStartDisabledAndCancelAsksNothing) {
  WriteLanguageFile(kPreTrainingLanguageFile,
                    "[General]\nMessage6=Only %d%% ready: %s %x %n %d\n");
  TfrmPreTraining f(nullptr);
  f.StartPreTraining();
  WaitForSingleObject(f.ThreadHandle(), INFINITE);
  Take(f, {0, 0, 0, 10, 10, 99});
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  // Only the one number is put in; the rest of the text stands as written.
  EXPECT_EQ(win::RecordedMessageBoxes()[0].text, "Only 100% ready: %s %x %n %d");
  EXPECT_FALSE(f.btnYes->Enabled);
  ScriptedUser user;
  user.OnModal("frmPreTraining", [&](TForm&) { user.Click(f.btnNo); });
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  EXPECT_NE(win::DebugOutputText().find("TfrmPreTraining::btnNoClick 2\n"), std::string::npos);
}

TEST_F(FrmPreTrainingTest, MovingTheBarChangesTheUsedColumn) {
  TfrmPreTraining f(nullptr);
  Take(f, {0, 0, 0, 1000, 400, 1000});
  ScriptedUser user;
  user.OnModal("frmPreTraining", [&](TForm&) {
    user.Scroll(f.ScrollBar1, 150);
    EXPECT_EQ(Text(f.lblNonSpamUsed), "150");
    EXPECT_EQ(Text(f.lblSpamUsed), "150");
    EXPECT_EQ(Text(f.lblSampleSpamUsed), "0");
    user.Scroll(f.ScrollBar1, 900);
    EXPECT_EQ(Text(f.lblSpamUsed), "400");
    EXPECT_EQ(Text(f.lblSampleSpamUsed), "500");
    user.CloseBox(&f);
  });
  f.ShowModal();
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
}

TEST_F(FrmPreTrainingTest, StartWritesTheShownNumbersAndClearsTheCancelRequest) {
  TfrmPreTraining f(nullptr);
  g_TrainingCancel = 1;
  ScriptedUser user;
  user.OnModal("frmPreTraining", [&](TForm&) {
    Take(f, {0, 0, 0, 1000, 400, 1000});
    user.Scroll(f.ScrollBar1, 700);
    user.Tick(f.chkDelAttachment, true);
    user.Click(f.btnYes);
  });
  EXPECT_EQ(f.ShowModal(), mrOk);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  EXPECT_EQ(status_.spamToUse, 400);
  EXPECT_EQ(status_.nonSpamToUse, 700);
  EXPECT_EQ(status_.spamAvailable, 400);
  EXPECT_EQ(status_.nonSpamAvailable, 1000);
  EXPECT_EQ(g_TrainingCancel, 0);
  EXPECT_TRUE(f.GetDelAttachment());
}

TEST_F(FrmPreTrainingTest, CancelAfterACountAsksForConfirmation) {
  TfrmPreTraining f(nullptr);
  Take(f, {0, 0, 0, 0, 200, 300});
  ScriptedUser user;
  user.OnModal("frmPreTraining", [&](TForm&) {
        user.Click(f.btnNo);  // answered No: stays open
        EXPECT_TRUE(f.Visible);
        user.Click(f.btnNo);  // answered with the close box: stays open
        EXPECT_TRUE(f.Visible);
        user.Click(f.btnNo);  // Yes: closes
      })
      .OnModal("frmConfirmDlg", [&](TForm& c) { user.Click(dynamic_cast<TfrmConfirmDlg&>(c).btnNo); })
      .OnModal("frmConfirmDlg", [&](TForm& c) { user.CloseBox(&c); })
      .OnModal("frmConfirmDlg", [&](TForm& c) { user.Click(dynamic_cast<TfrmConfirmDlg&>(c).btnYes); });
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  EXPECT_EQ(user.PendingSteps(), 0u);
  EXPECT_NE(win::DebugOutputText().find("TfrmPreTraining::btnNoClick 4\n"), std::string::npos);
}

TEST_F(FrmPreTrainingTest, TheTimerRunsTheBusyIndicatorUntilTheCountIsDone) {
  TfrmPreTraining f(nullptr);
  // No connection state: the thread counts nothing and the notice follows.
  f.StartPreTraining();
  ScriptedUser user;
  user.OnModal("frmPreTraining", [&](TForm&) {
        ASSERT_TRUE(PumpUntil([&] { return !f.Loading(); }));
        EXPECT_FALSE(f.ProgressBar1->Visible);
        EXPECT_FALSE(f.lblLoading->Visible);
        EXPECT_FALSE(f.btnYes->Enabled);
        user.Click(f.btnNo);
      })
      .AnswerBox(IDOK);
  f.ShowModal();
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  EXPECT_EQ(user.Boxes().size(), 1u);
}

TEST_F(FrmPreTrainingTest, AThreadThatCannotStartLeavesTheWindowLoading) {
  win::SetThreadFault([](LPTHREAD_START_ROUTINE) -> DWORD { return 8; });
  TfrmPreTraining f(nullptr);
  f.StartPreTraining();
  win::SetThreadFault(nullptr);
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].text, "Unable to create thread...!!!!");
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "PreTraining...");
  AdvanceTime(20);
  EXPECT_TRUE(f.Loading());
  EXPECT_TRUE(f.ProgressBar1->Visible);
  EXPECT_FALSE(f.btnYes->Enabled);
}

TEST_F(FrmPreTrainingTest, LongTextsWidenTheGroupsAndTheWindowAlike) {
  WriteLanguageFile(kPreTrainingLanguageFile,
                    "[GroupBox1]\nMessage3=Nachrichten in den Nicht-Spam-Ordnern, die f\xC3\xBCr das Training verwendet wurden :\n"
                    "[GroupBox2]\nMessage3=Elemente in den Ordnern ohne unerw\xC3\xBCnschte Nachrichten\n"
                    "Column1=F\xC3\xBCr das Training verf\xC3\xBCgbar\nColumn2=F\xC3\xBCr das Training verwendet\n"
                    "[General]\nMessage2=Hinweis: Bitte l\xC3\xB6schen Sie keine E-Mails, solange das Training l\xC3\xA4uft, "
                    "denn sonst kann das Training nicht richtig abgeschlossen werden und muss wiederholt werden.\n");
  TfrmPreTraining design(nullptr);
  std::remove(Host(std::string(kTestProgramPath) + "\\Lang\\" + kPreTrainingLanguageFile).c_str());
  TfrmPreTraining plain(nullptr);
  TfrmPreTraining& f = design;
  EXPECT_EQ(f.GroupBox1->Width, f.GroupBox2->Width);
  EXPECT_GT(f.GroupBox1->Width, plain.GroupBox1->Width);
  EXPECT_EQ(f.Width - plain.Width, f.GroupBox1->Width - plain.GroupBox1->Width);
  Take(f, {0, 0, 0, 0, 200, 300});
  win::ClearRecordedMessageBoxes();
  // Counts of five digits and more reach into the bar's end, as they always did.
  ExpectLaidOut(&f, {{f.ScrollBar1, f.lblMaxVal}});
  EXPECT_GT(f.Label7->Right(), 0);
  EXPECT_LT(f.Label7->Right(), f.lblPrevNonSpamUsed->Left);
  EXPECT_LT(f.Label4->Right(), f.lblNonSpamAvail->Left);
  EXPECT_LT(f.Label3->Right(), f.Label12->Left);
}

TEST_F(FrmPreTrainingTest, HelpOpensContext8) {
  TfrmPreTraining f(nullptr);
  f.btnHelpClick(nullptr);
  EXPECT_EQ(HelpRequestsFor(8), 1);
}

// The window as the user sees it once the counts have arrived, with large
// counts, the built-in and the shipped texts.
TEST_F(FrmPreTrainingTest, EveryCaptionFitsOnceTheCountsArrive) {
  for (bool shipped : {false, true}) {
    SCOPED_TRACE(shipped ? "shipped texts" : "built-in texts");
    if (shipped) InstallShippedLanguageFile("PreTraining.CFG");
    TRegFunc::WriteRegString(g_RegFunc->ProfileKey(), "Elapsed Time", "01:23:45");
    TfrmPreTraining f(nullptr);
    f.StartPreTraining();
    f.Show();
    WaitForSingleObject(f.ThreadHandle(), INFINITE);
    Take(f, Counts{123456, 234567, 345678, 1234567, 2345678, 3456789});
    ProcessMessages();
    EXPECT_EQ(vcl::CutTexts(f), std::vector<std::string>());
    f.Hide();
  }
}

}  // namespace
