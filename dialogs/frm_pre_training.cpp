#include "dialogs/frm_pre_training.h"

#include <algorithm>
#include <string>

#include "dialogs/dialog_support.h"
#include "dialogs/frm_confirm_dlg.h"
#include "platform/win/message_box.h"
#include "platform/win/thread.h"
#include "platform/win/ui_thread.h"
#include "services/common.h"
#include "services/ini_file.h"
#include "services/reg_func.h"
#include "training/training_status.h"

using namespace vcl;

namespace {

constexpr int kHelpContext = 8;
constexpr int kScrollHelpContext = 10;
constexpr char kThreadName[] = "PreTraining Thread";

// The busy indicator's position, shared by every instance.
int g_BusyCounter = 0;

std::string Decimal(long long n) { return std::to_string(n); }

int Shown(const TLabel* label) { return dialogs::LeadingNumber(label->Caption.Utf8()); }

// A right-aligned number; `left` is its left edge with its design text.
TLabel* ValueLabel(TWinControl* parent, const char* name, int left, int top, TAnchors anchors,
                   const char* designText = "0") {
  TLabel* l = dialogs::AddNamed<TLabel>(parent, name);
  l->Alignment = taRightJustify;
  l->Caption = designText;
  l->SetBounds(left, top, l->Width, l->Height);
  l->Anchors = anchors;
  return l;
}

TTntLabel* WideLabel(TWinControl* parent, const char* name, int left, int top) {
  TTntLabel* l = dialogs::AddNamed<TTntLabel>(parent, name);
  l->SetBounds(left, top, 10, 13);
  return l;
}

}  // namespace

TfrmPreTraining::TfrmPreTraining(TComponent* owner) : TTntForm(owner), Timer1(std::make_unique<TTimer>(this)) {
  Build();
  LoadTexts();
  Layout();
  HelpFile = dialogs::HelpPath();
  loading_ = 0;
  Timer1->Interval = 1;
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  Timer1->Enabled = true;
}

TfrmPreTraining::~TfrmPreTraining() {
  Timer1->Enabled = false;
  WaitForCount();
}

void TfrmPreTraining::Build() {
  Name = "frmPreTraining";
  Caption = u"Quorvane Training Settings";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Position = poMainFormCenter;
  ClientWidth = 449;
  ClientHeight = 416;
  Constraints.MinWidth = 457;
  Constraints.MinHeight = 450;

  GroupBox2 = dialogs::AddNamed<TTntGroupBox>(this, "GroupBox2");
  GroupBox2->SetBounds(8, 8, 433, 105);
  Label6 = WideLabel(GroupBox2, "Label6", 16, 24);
  Label9 = WideLabel(GroupBox2, "Label9", 16, 41);
  Label7 = WideLabel(GroupBox2, "Label7", 16, 58);
  Label10 = WideLabel(GroupBox2, "Label10", 16, 75);
  lblPrevSampleSpamUsed = ValueLabel(GroupBox2, "lblPrevSampleSpamUsed", 339, 23, akTop | akRight);
  lblPrevSpamUsed = ValueLabel(GroupBox2, "lblPrevSpamUsed", 339, 42, akTop | akRight);
  lblPrevNonSpamUsed = ValueLabel(GroupBox2, "lblPrevNonSpamUsed", 339, 60, akTop | akRight);
  lblPrevTrainingTimeUsed = ValueLabel(GroupBox2, "lblPrevTrainingTimeUsed", 339, 78, akTop | akRight);

  GroupBox1 = dialogs::AddNamed<TTntGroupBox>(this, "GroupBox1");
  GroupBox1->SetBounds(8, 120, 433, 217);
  Label3 = WideLabel(GroupBox1, "Label3", 160, 16);
  Label12 = WideLabel(GroupBox1, "Label12", 301, 16);
  Label11 = WideLabel(GroupBox1, "Label11", 16, 38);
  Label5 = WideLabel(GroupBox1, "Label5", 16, 55);
  Label4 = WideLabel(GroupBox1, "Label4", 16, 72);
  lblSampleSpamAvail = ValueLabel(GroupBox1, "lblSampleSpamAvail", 215, 38, akLeft | akTop);
  lblSpamAvail = ValueLabel(GroupBox1, "lblSpamAvail", 215, 55, akLeft | akTop);
  lblNonSpamAvail = ValueLabel(GroupBox1, "lblNonSpamAvail", 215, 72, akLeft | akTop);
  lblSampleSpamUsed = ValueLabel(GroupBox1, "lblSampleSpamUsed", 339, 38, akLeft | akTop);
  lblSpamUsed = ValueLabel(GroupBox1, "lblSpamUsed", 339, 55, akLeft | akTop);
  lblNonSpamUsed = ValueLabel(GroupBox1, "lblNonSpamUsed", 339, 72, akLeft | akTop);
  ScrollBar1 = dialogs::AddNamed<TScrollBar>(GroupBox1, "ScrollBar1");
  ScrollBar1->Kind = sbHorizontal;
  ScrollBar1->SetBounds(66, 98, 300, 14);
  ScrollBar1->Anchors = akLeft | akTop | akRight;
  ScrollBar1->PageSize = 0;
  ScrollBar1->Hint = "Specify the various mail items used for training";
  ScrollBar1->ShowHint = true;
  ScrollBar1->HelpContext = kScrollHelpContext;
  ScrollBar1->OnScroll = [this](TObject* s, TScrollCode code, int& pos) { OnScroll(s, code, pos); };
  lblMinVal = dialogs::AddNamed<TLabel>(GroupBox1, "lblMinVal");
  lblMinVal->SetBounds(35, 98, 18, 13);
  lblMinVal->Caption = "100";
  lblMaxVal = ValueLabel(GroupBox1, "lblMaxVal", 374, 99, akTop | akRight, "100");
  lblAlert = WideLabel(GroupBox1, "lblAlert", 88, 120);
  lblAlert->Anchors = akTop | akRight;
  Label8 = dialogs::AddNamed<TTntLabel>(GroupBox1, "Label8");
  Label8->WordWrap = true;
  Label8->SetBounds(16, 144, 401, 26);
  chkDelAttachment = dialogs::AddNamed<TTntCheckBox>(GroupBox1, "chkDelAttachment");
  chkDelAttachment->SetBounds(16, 179, 409, 25);
  chkDelAttachment->Checked = false;

  Label1 = WideLabel(this, "Label1", 93, 339);
  Label2 = dialogs::AddNamed<TTntLabel>(this, "Label2");
  Label2->WordWrap = true;
  Label2->SetBounds(96, 352, 313, 13);
  lblLoading = WideLabel(this, "lblLoading", 16, 368);
  ProgressBar1 = dialogs::AddNamed<TProgressBar>(this, "ProgressBar1");
  ProgressBar1->SetBounds(75, 370, 306, 11);
  ProgressBar1->Min = 0;
  ProgressBar1->Max = 100;
  ProgressBar1->Anchors = akRight | akBottom;
  btnHelp = dialogs::AddNamed<TTntButton>(this, "btnHelp");
  btnHelp->SetBounds(74, 384, 97, 25);
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnYes = dialogs::AddNamed<TTntButton>(this, "btnYes");
  btnYes->SetBounds(178, 384, 97, 25);
  btnYes->Anchors = akTop;
  btnYes->OnClick = [this](TObject* s) { btnYesClick(s); };
  btnNo = dialogs::AddNamed<TTntButton>(this, "btnNo");
  btnNo->SetBounds(282, 384, 97, 25);
  btnNo->Anchors = akTop | akRight;
  btnNo->OnClick = [this](TObject* s) { btnNoClick(s); };
  lblLoading->Hide();
  ProgressBar1->Hide();
}

void TfrmPreTraining::LoadTexts() {
  langFile_ = dialogs::LanguagePath(kPreTrainingLanguageFile);
  TIniFileW ini(langFile_);
  Label1->Caption = ini.ReadString("General", "Message1", "Training will take a few minutes");
  Label2->Caption =
      ini.ReadString("General", "Message2", "Note : Please Do Not Delete any mail while training is in progress...");
  lblLoading->Caption = ini.ReadString("General", "Message3", "Loading");
  tooFewText_ = ini.ReadString("General", "Message6", "");
  GroupBox2->Caption = ini.ReadString("GroupBox1", "Caption", "Previous Training");
  Label6->Caption = ini.ReadString("GroupBox1", "Message1", "Sample Spam used for training :");
  Label9->Caption = ini.ReadString("GroupBox1", "Message2", "Emails in Spam folders used for training :");
  Label7->Caption = ini.ReadString("GroupBox1", "Message3", "Emails in Non-Spam folders used for training :");
  Label10->Caption = ini.ReadString("GroupBox1", "Message4", "Time taken for training :");
  GroupBox1->Caption = ini.ReadString("GroupBox2", "Caption", "Current Setting");
  Label3->Caption = ini.ReadString("GroupBox2", "Column1", "Available for Training");
  Label12->Caption = ini.ReadString("GroupBox2", "Column2", "Used  for Training");
  Label11->Caption = ini.ReadString("GroupBox2", "Message1", "Sample Spam");
  Label5->Caption = ini.ReadString("GroupBox2", "Message2", "Items in Spam Folders");
  Label4->Caption = ini.ReadString("GroupBox2", "Message3", "Items in Non-Spam folders");
  Label8->Caption = ini.ReadString(
      "GroupBox2", "Message4",
      "(Note : Sample spam mails will be used for training if there are not enough spam mails available.)");
  chkDelAttachment->Caption = ini.ReadString("GroupBox2", "Chkbox", "Delete attachments from Spam email ?");
  lblAlert->Caption =
      ini.ReadString("GroupBox2", "Slider", "You have set not to include sample spam for training.");
  btnHelp->Caption = ini.ReadString("Button", "Help_Button", "Help");
  btnYes->Caption = ini.ReadString("Button", "Start_Button", "Start");
  btnNo->Caption = ini.ReadString("Button", "Cancel_Button", "Cancel");
}

void TfrmPreTraining::FitGroupWidth() {
  int a = std::max({Label6->Right(), Label9->Right(), Label7->Right(), Label10->Right()});
  int b = lblPrevSampleSpamUsed->Left;
  int grow = 0;
  if (a > b) {
    grow = a - b + 10;
  } else if (a >= b - 5 && a < b) {
    grow = 10;
  }
  if (grow) GroupBox2->Width += grow;
}

void TfrmPreTraining::AlignColumns() {
  int a = std::max({Label11->Right(), Label5->Right(), Label4->Right()});
  int L = Label3->Left;
  int shift1 = 0;
  if (a >= L - 5) {
    shift1 = a > L ? a - L + 10 : (a < L ? 10 : 0);
    Label3->Left += shift1;
    int mid = Label3->Left + Label3->Width / 2;
    for (TLabel* l : {lblSampleSpamAvail, lblSpamAvail, lblNonSpamAvail}) l->Left = mid;
    Label12->Left += shift1;
    for (TLabel* l : {lblSampleSpamUsed, lblSpamUsed, lblNonSpamUsed}) l->Left += shift1;
  }
  int c = Label3->Right();
  int M = Label12->Left;
  int shift2 = 0;
  if (c >= M - 10) {
    shift2 = c > M ? c - M + 10 : (c < M ? 20 : 0);
    Label12->Left += shift2;
    int mid = Label12->Left + Label12->Width / 2;
    for (TLabel* l : {lblSampleSpamUsed, lblSpamUsed, lblNonSpamUsed}) l->Left = mid;
  }
  int w = GroupBox1->Width;
  int width = w + shift1 + shift2;
  if (Label12->Right() > w) width += Label12->Right() - w + 20;
  GroupBox1->Width = width;
}

void TfrmPreTraining::Layout() {
  const int windowBefore = Width, box2Before = GroupBox2->Width, box1Before = GroupBox1->Width;
  FitGroupWidth();
  AlignColumns();
  const int box2 = GroupBox2->Width, box1 = GroupBox1->Width;
  if (box2 > box2Before || box1 > box1Before) {
    if (box2 > box1) {
      GroupBox1->Width = box2;
      Width = windowBefore + (box2 - box2Before);
    } else {
      GroupBox2->Width = box1;
      Width = windowBefore + (box1 - box1Before);
    }
  }
  // A long note wraps onto more lines: the controls below it move down with the window's bottom.
  int gap = Label2->Bottom() + 2 - lblLoading->Top;
  if (gap > 0) {
    ClientHeight += gap;  // the progress bar follows the bottom edge
    for (TControl* c : {static_cast<TControl*>(lblLoading), static_cast<TControl*>(btnHelp),
                        static_cast<TControl*>(btnYes), static_cast<TControl*>(btnNo)})
      c->Top += gap;
  }
}

void TfrmPreTraining::WaitForCount() {
  if (!threadHandle_) return;
  if (g_Common) {
    g_Common->WaitThreadExit(&threadHandle_, kThreadName);
  } else if (win::WaitServingUi(threadHandle_, 10000) == WAIT_OBJECT_0) {
    CloseHandle(threadHandle_);
    threadHandle_ = nullptr;
  }
  if (threadHandle_) {
    // Still running: it writes only into its own count block, which it keeps alive.
    CloseHandle(threadHandle_);
    threadHandle_ = nullptr;
  }
}

void TfrmPreTraining::StartPreTraining() {
  WaitForCount();
  lblAlert->Hide();
  btnYes->Enabled = false;
  sampleSpamAvail_ = spamAvail_ = nonSpamAvail_ = 0;
  prevSampleSpamUsed_ = prevSpamUsed_ = prevNonSpamUsed_ = 0;
  loading_ = 1;
  count_ = std::make_shared<PreTrainingCount>();
  count_->TakeInputs();
  auto* arg = new PreTrainingThreadArg(count_);
  threadHandle_ = CreateThread(nullptr, 0, PreTrainingThreadProc, arg, 0, &threadId_);
  if (!threadHandle_) {
    delete arg;
    MessageBoxA(nullptr, "Unable to create thread...!!!!", "PreTraining...", MB_OK);
  }
}

void TfrmPreTraining::Timer1Timer(TObject*) {
  if (!loading_ || !count_) return;
  if (!count_->countDone.load(std::memory_order_acquire)) {
    g_BusyCounter = g_BusyCounter >= 100 ? 0 : g_BusyCounter + 1;
    lblLoading->Show();
    ProgressBar1->Show();
    ProgressBar1->Position = g_BusyCounter;
    return;
  }
  TakeCounts(*count_);
}

void TfrmPreTraining::TakeCounts(const PreTrainingCount& done) {
  sampleSpamAvail_ = dialogs::NotNegative(done.sampleSpamAvail);
  spamAvail_ = dialogs::NotNegative(done.spamAvail);
  nonSpamAvail_ = dialogs::NotNegative(done.nonSpamAvail);
  prevSampleSpamUsed_ = dialogs::NotNegative(done.prevSampleSpamUsed);
  prevSpamUsed_ = dialogs::NotNegative(done.prevSpamUsed);
  prevNonSpamUsed_ = dialogs::NotNegative(done.prevNonSpamUsed);
  loading_ = 0;
  lblLoading->Hide();
  ProgressBar1->Hide();
  ShowCounts();
}

void TfrmPreTraining::ShowCounts() {
  lblPrevSampleSpamUsed->Caption = Decimal(prevSampleSpamUsed_);
  lblPrevSpamUsed->Caption = Decimal(prevSpamUsed_);
  lblPrevNonSpamUsed->Caption = Decimal(prevNonSpamUsed_);
  lblPrevTrainingTimeUsed->Caption = g_RegFunc ? g_RegFunc->GetElapsedTime() : std::string();
  lblSampleSpamAvail->Caption = Decimal(sampleSpamAvail_);
  lblSpamAvail->Caption = Decimal(spamAvail_);
  lblNonSpamAvail->Caption = Decimal(nonSpamAvail_);
  if (nonSpamAvail_ < kMinimumNonSpamItems) {
    win::WideString text = dialogs::FormatIntegers(tooFewText_, {kMinimumNonSpamItems});
    MessageBoxW(nullptr, text.c_str(), u"Quorvane", MB_OK);
    return;
  }
  if (prevSpamUsed_ > 0 && prevNonSpamUsed_ > 0) {
    lblNonSpamUsed->Caption = Decimal(std::min(prevNonSpamUsed_, nonSpamAvail_));
    if (spamAvail_ > nonSpamAvail_) {
      lblSpamUsed->Caption = lblNonSpamUsed->Caption.Get();
    } else {
      lblSpamUsed->Caption = Decimal(std::min(prevSpamUsed_, spamAvail_));
    }
  } else {
    lblNonSpamUsed->Caption = Decimal(nonSpamAvail_);
    lblSpamUsed->Caption = Decimal(std::min(spamAvail_, nonSpamAvail_));
  }
  lblSampleSpamUsed->Caption = Decimal(GetSampleSpamUsed());
  ScrollBar1->Min = kMinimumNonSpamItems;
  ScrollBar1->Max = nonSpamAvail_;
  lblMinVal->Caption = Decimal(ScrollBar1->Min);
  lblMaxVal->Caption = Decimal(ScrollBar1->Max);
  int max = ScrollBar1->Max;
  ScrollBar1->Position = (prevNonSpamUsed_ <= 0 || prevNonSpamUsed_ > max) ? max : prevNonSpamUsed_;
  btnYes->Enabled = true;
}

void TfrmPreTraining::OnScroll(TObject*, TScrollCode, int& ScrollPos) {
  lblSpamUsed->Caption = Decimal(std::min(ScrollPos, spamAvail_));
  lblNonSpamUsed->Caption = Decimal(ScrollPos);
  lblSampleSpamUsed->Caption = Decimal(GetSampleSpamUsed());
}

int TfrmPreTraining::GetSampleSpamUsed() {
  long long missing = static_cast<long long>(Shown(lblNonSpamUsed)) - Shown(lblSpamUsed);
  long long used = std::min<long long>(missing, sampleSpamAvail_);
  // More spam than non-spam needs no sample spam: none, not a negative number.
  return static_cast<int>(std::max<long long>(used, 0));
}

void TfrmPreTraining::btnYesClick(TObject*) {
  if (g_TrainingStatus) {
    g_TrainingStatus->spamToUse = Shown(lblSpamUsed);
    g_TrainingStatus->nonSpamToUse = Shown(lblNonSpamUsed);
    g_TrainingStatus->spamAvailable = Shown(lblSpamAvail);
    g_TrainingStatus->nonSpamAvailable = Shown(lblNonSpamAvail);
  }
  g_TrainingCancel = 0;
  ModalResult = mrOk;
}

void TfrmPreTraining::btnNoClick(TObject*) {
  dialogs::Trace("TfrmPreTraining::btnNoClick 1\n");
  if (nonSpamAvail_ < kMinimumNonSpamItems) {
    dialogs::Trace("TfrmPreTraining::btnNoClick 2\n");
    Close();
    return;
  }
  bool abort = false;
  {
    TfrmConfirmDlg confirm(nullptr);
    dialogs::Trace("TfrmPreTraining::btnNoClick 3\n");
    confirm.ShowModal();
    abort = confirm.AbortTraining();
  }
  if (abort) {
    dialogs::Trace("TfrmPreTraining::btnNoClick 4\n");
    Close();
  }
}

void TfrmPreTraining::btnHelpClick(TObject*) { dialogs::OpenHelp(HelpFile, kHelpContext); }
