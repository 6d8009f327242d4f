// TfrmRetrain: the notice shown at start-up when no trained base exists but
// enough mail does. Next leads to the first settings (and from there to the
// training run); leaving it otherwise asks TfrmMessage whether to train now.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/tnt.h"
#include "platform/win/types.h"

inline constexpr char kRetrainLanguageFile[] = "ReTrain.cfg";

class TfrmRetrain : public vcl::TTntForm {
 public:
  explicit TfrmRetrain(vcl::TComponent* owner);
  TfrmRetrain(const TfrmRetrain&) = delete;
  TfrmRetrain& operator=(const TfrmRetrain&) = delete;

  void btnNextClick(vcl::TObject* Sender);
  void btnHelpClick(vcl::TObject* Sender);
  void btnCloseClick(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);

  // True once the user went on through the settings window.
  bool Proceeded() const { return proceeded_ != 0; }

  vcl::TImage* Image1 = nullptr;
  vcl::TTntLabel* Label1 = nullptr;
  vcl::TTntLabel* Label2 = nullptr;
  vcl::TTntButton* btnHelp = nullptr;
  vcl::TTntButton* btnNext = nullptr;
  vcl::TTntButton* btnClose = nullptr;

 private:
  // Keeps long translated texts inside the window and above the buttons.
  void FitTexts();

  BYTE proceeded_ = 0;
  win::WideString langFile_;
};
