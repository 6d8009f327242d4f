// TfrmMessage: the question asked when the user leaves the retrain notice or
// the first settings without training: train later, or train now. Both
// buttons close the window the same way; TrainNow() tells the answers apart.
#pragma once

#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tnt.h"
#include "platform/win/types.h"

inline constexpr char kMessageLanguageFile[] = "MessageDlg.cfg";

class TfrmMessage : public vcl::TTntForm {
 public:
  explicit TfrmMessage(vcl::TComponent* owner);
  TfrmMessage(const TfrmMessage&) = delete;
  TfrmMessage& operator=(const TfrmMessage&) = delete;

  void FormShow(vcl::TObject* Sender);
  void btnOKClick(vcl::TObject* Sender);
  void btnNoClick(vcl::TObject* Sender);
  void FitWidth();

  // 1 after "train now", 0 after "train later" or the close box.
  BYTE TrainNow() const { return trainNow_; }

  vcl::TTntLabel* Label1 = nullptr;
  vcl::TTntButton* btnOK = nullptr;
  vcl::TTntButton* btnNo = nullptr;

 private:
  BYTE trainNow_ = 0;
  win::WideString langFile_;
};
