#include "dialogs/frm_training.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialogs/dialog_support.h"
#include "dialogs/graph_link.h"
#include "platform/win/clock.h"
#include "platform/win/ui_thread.h"
#include "services/ini_file.h"
#include "services/reg_func.h"
#include "training/training_status.h"

using namespace vcl;

namespace {

const char* const kStatusDefaults[kTrainingStatusTexts] = {
    "Training Completed.",
    "Training Failed!!!",
    "%d of %d",
    "Mail Items : %d",
    "Training routine cancelled, please wait...",
    "Training Completed.",
    "Training Failed!!!",
    "%d of %d",
    "Mail Items : %d",
    "Training routine cancelled, please wait...",
    "Mail Items : %d",
    "Training routine cancelled, please wait...",
    "Training Completed.",
    "Quorvane is fully installed to protect your email from spam.",
};

TTntLabel* Row(TWinControl* parent, const char* name, int top) {
  TTntLabel* l = dialogs::AddNamed<TTntLabel>(parent, name);
  l->SetBounds(48, top, 10, 13);
  return l;
}

TTntLabel* Value(TWinControl* parent, const char* name, int top, const char* text) {
  TTntLabel* l = dialogs::AddNamed<TTntLabel>(parent, name);
  l->Caption = text;
  l->SetBounds(415, top, l->Width, l->Height);
  l->Anchors = akTop | akRight;
  return l;
}

std::string Percent(long long p) { return std::to_string(p) + " %"; }

}  // namespace

TfrmTraining::TfrmTraining(TComponent* owner) : TTntForm(owner), Timer1(std::make_unique<TTimer>(this)) {
  Name = "frmTraining";
  Caption = u"Quorvane";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu | biMinimize;
  Position = poScreenCenter;
  ClientWidth = 547;
  ClientHeight = 224;

  Label1 = Row(this, "Label1", 16);
  Label2 = Row(this, "Label2", 38);
  Label3 = Row(this, "Label3", 61);
  Label4 = Row(this, "Label4", 84);
  Label5 = Row(this, "Label5", 106);
  Label6 = Row(this, "Label6", 129);
  Label7 = Row(this, "Label7", 152);
  lblTrainingCycle = Value(this, "lblTrainingCycle", 16, "0 of 0");
  lblSpamMails = Value(this, "lblSpamMails", 38, "0 of 0");
  lblNormalMails = Value(this, "lblNormalMails", 61, "0 of 0");
  lblPercentage = Value(this, "lblPercentage", 83, "0%");
  lblRatio = Value(this, "lblRatio", 106, "0 : 0");
  lblElapsedTime = Value(this, "lblElapsedTime", 129, "00:00:00");
  lblStatus = dialogs::AddNamed<TTntLabel>(this, "lblStatus");
  lblStatus->SetBounds(177, 153, 10, 13);
  lblItems = dialogs::AddNamed<TTntLabel>(this, "lblItems");
  lblItems->SetBounds(177, 168, 10, 13);
  lblItems->Caption = "lblItems";
  lblStatus2 = dialogs::AddNamed<TTntLabel>(this, "lblStatus2");
  lblStatus2->SetBounds(48, 166, 10, 13);
  lblInsufficientEmailMsg = dialogs::AddNamed<TTntLabel>(this, "lblInsufficientEmailMsg");
  lblInsufficientEmailMsg->SetBounds(177, 152, 10, 13);
  lblInsufficientEmailMsg->Caption = "Insufficient mail to invoke training.";
  lblInsufficientEmailMsg->Hide();
  ProgressBar = dialogs::AddNamed<TProgressBar>(this, "ProgressBar");
  ProgressBar->SetBounds(94, 194, 286, 17);
  ProgressBar->Min = 0;
  ProgressBar->Max = 100;
  ProgressBar->Smooth = true;
  btnHelp = dialogs::AddNamed<TTntButton>(this, "btnHelp");
  btnHelp->SetBounds(51, 191, 75, 25);
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnDone = dialogs::AddNamed<TTntButton>(this, "btnDone");
  btnDone->SetBounds(222, 191, 75, 25);
  btnDone->OnClick = [this](TObject* s) { btnDoneClick(s); };
  btnCancel = dialogs::AddNamed<TTntButton>(this, "btnCancel");
  btnCancel->SetBounds(424, 191, 75, 25);
  btnCancel->Anchors = akTop | akRight;
  btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
  btnReview = dialogs::AddNamed<TTntButton>(this, "btnReview");
  btnReview->SetBounds(215, 8, 75, 25);
  btnReview->Hide();
  btnReview->OnClick = [this](TObject* s) { btnReviewClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  langFile_ = dialogs::LanguagePath(kTrainingLanguageFile);
  TIniFileW ini(langFile_);
  int fontSize = ini.ReadInteger("General", "FontSize", 0);
  for (TControl* c : {static_cast<TControl*>(Label1), static_cast<TControl*>(Label2), static_cast<TControl*>(Label3),
                      static_cast<TControl*>(Label4), static_cast<TControl*>(Label5), static_cast<TControl*>(Label6),
                      static_cast<TControl*>(Label7), static_cast<TControl*>(btnHelp),
                      static_cast<TControl*>(btnReview), static_cast<TControl*>(btnDone),
                      static_cast<TControl*>(btnCancel), static_cast<TControl*>(lblStatus),
                      static_cast<TControl*>(lblItems), static_cast<TControl*>(lblStatus2),
                      static_cast<TControl*>(lblInsufficientEmailMsg)})
    c->Font->Size = fontSize;
  Label1->Caption = ini.ReadString("Label", "Label1", "Total Training Cycle : -");
  Label2->Caption = ini.ReadString("Label", "Label2", "Total Spam Mails Processed : -");
  Label3->Caption = ini.ReadString("Label", "Label3", "Total Normal Mails Processed : -");
  Label4->Caption = ini.ReadString("Label", "Label4", "Percentage Complete : -");
  Label5->Caption = ini.ReadString("Label", "Label5", "Spam/Non-Spam Ratio : -");
  Label6->Caption = ini.ReadString("Label", "Label6", "Elapsed Time : -");
  Label7->Caption = ini.ReadString("Label", "Label7", "Status : -");
  btnHelp->Caption = ini.ReadString("Button", "Help_Button", "Help");
  btnReview->Caption = ini.ReadString("Button", "Review_Button", "Review");
  btnDone->Caption = ini.ReadString("Button", "Done_Button", "Done");
  btnCancel->Caption = ini.ReadString("Button", "Cancel_Button", "Cancel");
  for (int i = 0; i < kTrainingStatusTexts; ++i) {
    std::string key = "Status" + std::to_string(i + 1);
    statusTexts_[i] = ini.ReadString("Label", key.c_str(), kStatusDefaults[i]);
  }
  HelpFile = dialogs::HelpPath();
  FitWidth();

  Timer1->Interval = 100;
  Timer1->OnTimer = [this](TObject* s) { OnTimer(s); };
  Timer1->Enabled = true;
}

TfrmTraining::~TfrmTraining() { Timer1->Enabled = false; }

void TfrmTraining::FitWidth() {
  int R = std::max({Label1->Right(), Label2->Right(), Label3->Right(), Label4->Right(), Label5->Right(),
                    Label6->Right()});
  int V = lblTrainingCycle->Left;
  if (R > V) {
    Width += R - V + 10;
  } else if (R >= V - 10) {
    Width += 10;
  }
}

void TfrmTraining::FormShow(TObject*) {
  btnHelp->Hide();
  btnReview->Hide();
  btnDone->Hide();
  lblInsufficientEmailMsg->Hide();
  btnCancel->Show();
  btnCancel->Enabled = true;
  ProgressBar->Smooth = true;
  ProgressBar->Position = 0;
  ProgressBar->Show();
  clockStarted_ = false;
  lblElapsedTime->Caption = "00:00:00";
}

void TfrmTraining::SetItemsLine(const win::WideString& text) {
  lblItems->Caption = text;
  lblItems->Show();
  lblStatus2->Hide();
}

void TfrmTraining::SetProgress(long long percent) {
  percent = std::clamp<long long>(percent, 0, 100);
  ProgressBar->Position = static_cast<int>(percent);
  lblPercentage->Caption = Percent(percent);
}

void TfrmTraining::OnTimer(TObject*) {
  if (!g_TrainingStatus) return;
  _TrainingStatusStruct& st = *g_TrainingStatus;
  TrainingState state = ReadTrainingState(st);
  if (state == tsIdle) return;
  const int cycle = st.cycle;
  if (cycle >= 5) btnCancel->Enabled = false;
  lblTrainingCycle->Caption = dialogs::FormatIntegers(StatusText(3), {cycle, st.totalCycles.load()});
  lblSpamMails->Caption = dialogs::FormatIntegers(StatusText(3), {st.spamDone.load(), st.spamCount.load()});
  lblNormalMails->Caption = dialogs::FormatIntegers(StatusText(3), {st.nonSpamDone.load(), st.nonSpamCount.load()});
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "1 : %.2f", static_cast<double>(st.ratio.load()));
  lblRatio->Caption = ratio;

  const long long spamCount = st.spamCount, nonSpamCount = st.nonSpamCount, seen = st.itemsSeen;
  if (cycle <= 1) {
    if (spamCount > 0) {
      SetItemsLine(dialogs::FormatIntegers(StatusText(4), {spamCount}));
    } else if (nonSpamCount > 0) {
      SetItemsLine(dialogs::FormatIntegers(StatusText(4), {nonSpamCount}));
    } else {
      SetItemsLine(u"");
    }
    // A zero divisor leaves the progress where it was.
    const long long spamAvailable = st.spamAvailable, nonSpamAvailable = st.nonSpamAvailable;
    if (spamCount > 0 && spamAvailable > 0) {
      SetProgress(50 + seen * 50 / spamAvailable);
    } else if (spamCount <= 0 && nonSpamCount > 0 && nonSpamAvailable > 0) {
      SetProgress(seen * 50 / nonSpamAvailable);
    }
  } else {
    SetItemsLine(u"");
    if (st.learningStarted) {
      SetProgress(nonSpamCount > 0 ? st.nonSpamDone * 100LL / nonSpamCount : 0);
    } else {
      ProgressBar->Position = 0;
    }
  }
  ShowStatus(st.phase);
  UpdateElapsedTime();

  if (state == tsCompleted) {
    btnDone->Show();
    btnCancel->Hide();
    ProgressBar->Hide();
    if (g_RegFunc) {
      g_RegFunc->SetItemsUsed(std::to_string(st.spamToUse.load()), std::to_string(st.nonSpamToUse.load()));
      g_RegFunc->SetSampleSpamUsed(std::to_string(st.sampleSpamUsed.load()));
      g_RegFunc->SetElapsedTime(lblElapsedTime->Caption.Utf8());
    }
    ShowCompleted();
    if (nonSpamCount < 100) lblInsufficientEmailMsg->Show();
    btnDone->Enabled = true;
    st.state.store(tsIdle, std::memory_order_release);
  } else if (state == tsFailed) {
    ShowStatus(st.phase);
    btnReview->Show();
    btnDone->Show();
    ProgressBar->Hide();
    std::string failure(st.failureText, strnlen(st.failureText, sizeof st.failureText));
    SetItemsLine(win::Utf8ToUtf16(failure));
    st.state.store(tsIdle, std::memory_order_release);
  }
}

void TfrmTraining::ShowStatus(int phase) {
  if (phase >= 1 && phase <= 12) {
    lblStatus->Caption = StatusText(phase);
  } else {
    lblStatus->Caption = u"";
  }
  if (phase == 12) {
    dialogs::Trace("Case Status12 called\n");
    dialogs::Trace(win::Utf16ToUtf8(StatusText(12)).c_str());
    dialogs::Trace("\n");
  }
}

void TfrmTraining::ShowCompleted() {
  lblStatus2->Show();
  lblItems->Hide();
  lblStatus->Caption = StatusText(13);
  lblStatus2->Caption = StatusText(14);
}

void TfrmTraining::UpdateElapsedTime() {
  const std::int64_t now = win::CurrentClock().MonotonicMs();
  if (!clockStarted_) {
    clockStarted_ = true;
    clockStartMs_ = now;
    return;
  }
  const std::int64_t seconds = std::max<std::int64_t>(0, (now - clockStartMs_) / 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  if (lblElapsedTime->Caption.Utf8() == text) return;
  lblElapsedTime->Caption = text;
  lblElapsedTime->Repaint();
}

void TfrmTraining::FormClose(TObject*, TCloseAction&) {
  if (!g_TrainingStatus || ReadTrainingState(*g_TrainingStatus) != tsRunning) return;
  g_TrainingCancel = 1;
  lblStatus->Caption = StatusText(5);
  ProgressBar->Smooth = false;
  ProgressBar->Show();
  int position = 0;
  // The run reaches its cancelled state on its own; this thread waits, still
  // showing the boxes the run asks for on its way out.
  while (ReadTrainingState(*g_TrainingStatus) == tsRunning) {
    lblStatus->Repaint();
    win::WaitServingUi([] { return ReadTrainingState(*g_TrainingStatus) != tsRunning; }, 100);
    position = position >= 100 ? 0 : position + 1;
    ProgressBar->Position = position;
  }
  ProgressBar->Position = 100;
}

void TfrmTraining::btnCancelClick(TObject*) {
  g_TrainingCancel = 1;
  Close();
}

void TfrmTraining::btnDoneClick(TObject*) { Close(); }

void TfrmTraining::btnReviewClick(TObject*) {
  bool tip = false;
  if (g_RegFunc) {
    g_RegFunc->LoadReclassHelp();
    tip = g_RegFunc->m_ReclassHelp != 0;
  }
  if (tip) {
    if (!reviewTip_) reviewTip_ = std::make_unique<TfrmHelp>(nullptr);
    reviewTip_->Show();
  } else {
    dialogs::OpenGraph();
  }
  Close();
}

void TfrmTraining::btnHelpClick(TObject*) {}
