// TfrmTraining: the modeless window that follows a training run. A 100 ms
// timer reads the training status record for the whole life of the window,
// shown or not, so a run's outcome is taken up once even when the window was
// closed meanwhile. Closing it during a run asks the run to stop and waits for
// it; at the end it stores the run's counts and time and offers the review.
//
// One instance lives for the whole connection. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dialogs/frm_help.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/tnt.h"

inline constexpr char kTrainingLanguageFile[] = "Training.cfg";
inline constexpr int kTrainingStatusTexts = 14;

class TfrmTraining : public vcl::TTntForm {
 public:
  explicit TfrmTraining(vcl::TComponent* owner);
  ~TfrmTraining() override;
  TfrmTraining(const TfrmTraining&) = delete;
  TfrmTraining& operator=(const TfrmTraining&) = delete;

  void FormShow(vcl::TObject* Sender);
  void OnTimer(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void btnCancelClick(vcl::TObject* Sender);
  void btnDoneClick(vcl::TObject* Sender);
  void btnReviewClick(vcl::TObject* Sender);
  void btnHelpClick(vcl::TObject* Sender);

  void FitWidth();
  void ShowStatus(int phase);
  void ShowCompleted();
  void UpdateElapsedTime();

  // Status1..Status14 as read at construction.
  const win::WideString& StatusText(int n) const { return statusTexts_[n - 1]; }
  TfrmHelp* ReviewTip() const { return reviewTip_.get(); }

  vcl::TTntLabel* Label1 = nullptr;  // row captions 1-7
  vcl::TTntLabel* Label2 = nullptr;
  vcl::TTntLabel* Label3 = nullptr;
  vcl::TTntLabel* Label4 = nullptr;
  vcl::TTntLabel* Label5 = nullptr;
  vcl::TTntLabel* Label6 = nullptr;
  vcl::TTntLabel* Label7 = nullptr;
  vcl::TTntLabel* lblTrainingCycle = nullptr;
  vcl::TTntLabel* lblSpamMails = nullptr;
  vcl::TTntLabel* lblNormalMails = nullptr;
  vcl::TTntLabel* lblPercentage = nullptr;
  vcl::TTntLabel* lblRatio = nullptr;
  vcl::TTntLabel* lblElapsedTime = nullptr;
  vcl::TTntLabel* lblStatus = nullptr;
  vcl::TTntLabel* lblItems = nullptr;
  vcl::TTntLabel* lblStatus2 = nullptr;
  vcl::TTntLabel* lblInsufficientEmailMsg = nullptr;
  vcl::TProgressBar* ProgressBar = nullptr;
  vcl::TTntButton* btnHelp = nullptr;
  vcl::TTntButton* btnDone = nullptr;
  vcl::TTntButton* btnCancel = nullptr;
  vcl::TTntButton* btnReview = nullptr;
  std::unique_ptr<vcl::TTimer> Timer1;

 private:
  void SetItemsLine(const win::WideString& text);
  void SetProgress(long long percent);

  win::WideString statusTexts_[kTrainingStatusTexts];
  win::WideString langFile_;
  // The clock counts monotonic time from its first running tick, so a tick
  // that comes late never loses a second or a minute.
  bool clockStarted_ = false;
  std::int64_t clockStartMs_ = 0;
  std::unique_ptr<TfrmHelp> reviewTip_;
};
