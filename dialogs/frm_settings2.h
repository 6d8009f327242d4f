// TfrmSettings2: the first settings, opened from the retrain notice. It edits
// the white-list option and the spam folder's name, saves them and requests
// the training run; leaving it by the close box asks TfrmMessage first.
#pragma once

#include "platform/vcl/tnt.h"
#include "platform/win/types.h"

inline constexpr char kSettings2LanguageFile[] = "SettingsDlg2.cfg";

class TfrmSettings2 : public vcl::TTntForm {
 public:
  explicit TfrmSettings2(vcl::TComponent* owner);
  TfrmSettings2(const TfrmSettings2&) = delete;
  TfrmSettings2& operator=(const TfrmSettings2&) = delete;

  void FormShow(vcl::TObject* Sender);
  void btnOKClick(vcl::TObject* Sender);
  void btnHelpClick(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void AlignFolderEdit();

  bool Proceeded() const { return proceeded_ != 0; }

  vcl::TTntCheckBox* chkWhiteList = nullptr;
  vcl::TTntLabel* Label1 = nullptr;
  vcl::TEdit* txtSpamFolderName = nullptr;
  vcl::TTntButton* btnHelp = nullptr;
  vcl::TTntButton* btnOK = nullptr;

 private:
  BYTE proceeded_ = 0;
  win::WideString langFile_;
  win::WideString standardFolderText_;
};
