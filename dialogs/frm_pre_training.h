// TfrmPreTraining: the window before every training run. It shows what the
// previous run used, has the counting thread count what is available now,
// proposes the counts of the new run, lets the user choose the number of
// non-spam mails, and on Start writes the choice into the training status
// record (result 1). Fewer than 100 non-spam items keep Start disabled.
//
// One instance lives for the whole connection; StartPreTraining prepares each
// showing. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "dialogs/pre_training_thread.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tnt.h"
#include "platform/win/types.h"

inline constexpr char kPreTrainingLanguageFile[] = "PreTraining.CFG";
inline constexpr int kMinimumNonSpamItems = 100;

class TfrmPreTraining : public vcl::TTntForm {
 public:
  explicit TfrmPreTraining(vcl::TComponent* owner);
  // Waits for a running counting thread first.
  ~TfrmPreTraining() override;
  TfrmPreTraining(const TfrmPreTraining&) = delete;
  TfrmPreTraining& operator=(const TfrmPreTraining&) = delete;

  void StartPreTraining();
  bool GetDelAttachment() const { return chkDelAttachment->Checked; }

  void btnYesClick(vcl::TObject* Sender);
  void btnNoClick(vcl::TObject* Sender);
  void btnHelpClick(vcl::TObject* Sender);
  void OnScroll(vcl::TObject* Sender, vcl::TScrollCode ScrollCode, int& ScrollPos);
  void Timer1Timer(vcl::TObject* Sender);

  // A finished count's results into the window, then ShowCounts (the timer's last step).
  void TakeCounts(const PreTrainingCount& done);
  void ShowCounts();
  int GetSampleSpamUsed();
  void FitGroupWidth();
  void AlignColumns();

  bool Loading() const { return loading_ != 0; }
  // The last count's thread handle (tests wait on it).
  HANDLE ThreadHandle() const { return threadHandle_; }

  vcl::TTntGroupBox* GroupBox2 = nullptr;
  vcl::TTntLabel* Label6 = nullptr;
  vcl::TTntLabel* Label9 = nullptr;
  vcl::TTntLabel* Label7 = nullptr;
  vcl::TTntLabel* Label10 = nullptr;
  vcl::TLabel* lblPrevSampleSpamUsed = nullptr;
  vcl::TLabel* lblPrevSpamUsed = nullptr;
  vcl::TLabel* lblPrevNonSpamUsed = nullptr;
  vcl::TLabel* lblPrevTrainingTimeUsed = nullptr;
  vcl::TTntGroupBox* GroupBox1 = nullptr;
  vcl::TTntLabel* Label3 = nullptr;
  vcl::TTntLabel* Label12 = nullptr;
  vcl::TTntLabel* Label11 = nullptr;
  vcl::TTntLabel* Label5 = nullptr;
  vcl::TTntLabel* Label4 = nullptr;
  vcl::TLabel* lblSampleSpamAvail = nullptr;
  vcl::TLabel* lblSpamAvail = nullptr;
  vcl::TLabel* lblNonSpamAvail = nullptr;
  vcl::TLabel* lblSampleSpamUsed = nullptr;
  vcl::TLabel* lblSpamUsed = nullptr;
  vcl::TLabel* lblNonSpamUsed = nullptr;
  vcl::TScrollBar* ScrollBar1 = nullptr;
  vcl::TLabel* lblMinVal = nullptr;
  vcl::TLabel* lblMaxVal = nullptr;
  vcl::TTntLabel* lblAlert = nullptr;
  vcl::TTntLabel* Label8 = nullptr;
  vcl::TTntCheckBox* chkDelAttachment = nullptr;
  vcl::TTntLabel* Label1 = nullptr;
  vcl::TTntLabel* Label2 = nullptr;
  vcl::TTntLabel* lblLoading = nullptr;
  vcl::TProgressBar* ProgressBar1 = nullptr;
  vcl::TTntButton* btnHelp = nullptr;
  vcl::TTntButton* btnYes = nullptr;
  vcl::TTntButton* btnNo = nullptr;
  std::unique_ptr<vcl::TTimer> Timer1;

 private:
  void Build();
  void LoadTexts();
  void Layout();
  void WaitForCount();

  std::int32_t sampleSpamAvail_ = 0;
  std::int32_t spamAvail_ = 0;
  std::int32_t nonSpamAvail_ = 0;
  std::int32_t prevSampleSpamUsed_ = 0;
  std::int32_t prevSpamUsed_ = 0;
  std::int32_t prevNonSpamUsed_ = 0;
  BYTE loading_ = 0;
  std::shared_ptr<PreTrainingCount> count_;  // the current count's block, shared with its thread
  HANDLE threadHandle_ = nullptr;
  DWORD threadId_ = 0;
  win::WideString langFile_;
  win::WideString tooFewText_;
};
