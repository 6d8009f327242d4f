// TfrmOption: the Settings command's dialog. It edits the white-list option
// and the spam folder's name; OK stores both (result 1), Cancel nothing (2).
// One instance lives for the whole connection; each showing loads the stored values.
#pragma once

#include "platform/vcl/tnt.h"

inline constexpr char kOptionLanguageFile[] = "SettingsDlg.cfg";

class TfrmOption : public vcl::TTntForm {
 public:
  explicit TfrmOption(vcl::TComponent* owner);
  TfrmOption(const TfrmOption&) = delete;
  TfrmOption& operator=(const TfrmOption&) = delete;

  void FormShow(vcl::TObject* Sender);
  void btnOKClick(vcl::TObject* Sender);
  void btnCancelClick(vcl::TObject* Sender);
  void btnHelpClick(vcl::TObject* Sender);
  void FormCanResize(vcl::TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize);
  void FitWidth();

  vcl::TTntCheckBox* chkWhiteList = nullptr;
  vcl::TTntLabel* Label1 = nullptr;
  vcl::TEdit* txtSpamFolderName = nullptr;
  vcl::TTntButton* btnCancel = nullptr;
  vcl::TTntButton* btnHelp = nullptr;
  vcl::TTntButton* btnOK = nullptr;

 private:
  win::WideString langFile_;
  win::WideString emptyNameText_;
  win::WideString standardFolderText_;
};
