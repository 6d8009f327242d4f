// TfrmConfirmDlg: "abort training now?", asked when the pre-training window
// is cancelled after enough mail was counted. AbortTraining() is the answer.
#pragma once

#include "platform/vcl/tnt.h"
#include "platform/win/types.h"

inline constexpr char kConfirmLanguageFile[] = "ConfirmDlg.cfg";

class TfrmConfirmDlg : public vcl::TTntForm {
 public:
  explicit TfrmConfirmDlg(vcl::TComponent* owner);
  TfrmConfirmDlg(const TfrmConfirmDlg&) = delete;
  TfrmConfirmDlg& operator=(const TfrmConfirmDlg&) = delete;

  void btnYesClick(vcl::TObject* Sender);
  void btnNoClick(vcl::TObject* Sender);
  void FitWidth();

  bool AbortTraining() const { return abortTraining_ != 0; }

  vcl::TTntLabel* Label1 = nullptr;
  vcl::TTntButton* btnYes = nullptr;
  vcl::TTntButton* btnNo = nullptr;

 private:
  BYTE abortTraining_ = 0;
  win::WideString langFile_;
};
