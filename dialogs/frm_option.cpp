#include "dialogs/frm_option.h"

#include "dialogs/dialog_support.h"
#include "dialogs/spam_folder_check.h"
#include "services/ini_file.h"

using namespace vcl;

namespace {
constexpr int kHelpContext = 7;

dialogs::SpamFolderControls Folder(const TfrmOption& form) {
  return {form.chkWhiteList, form.Label1, form.txtSpamFolderName};
}
}  // namespace

TfrmOption::TfrmOption(TComponent* owner) : TTntForm(owner) {
  Name = "frmOption";
  Caption = u"Quorvane Settings";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Position = poScreenCenter;
  ClientWidth = 571;
  ClientHeight = 148;

  const dialogs::SpamFolderControls folder = dialogs::AddSpamFolderControls(this);
  chkWhiteList = folder.whiteList;
  chkWhiteList->SetBounds(27, 17, 505, 20);
  Label1 = folder.label;
  Label1->SetBounds(27, 57, 10, 13);
  txtSpamFolderName = folder.folderName;
  txtSpamFolderName->SetBounds(207, 54, 239, 21);
  btnCancel = dialogs::AddNamed<TTntButton>(this, "btnCancel");
  btnCancel->SetBounds(205, 113, 113, 25);
  btnCancel->OnClick = [this](TObject* s) { btnCancelClick(s); };
  btnHelp = dialogs::AddNamed<TTntButton>(this, "btnHelp");
  btnHelp->SetBounds(325, 113, 113, 25);
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnOK = dialogs::AddNamed<TTntButton>(this, "btnOK");
  btnOK->SetBounds(445, 113, 113, 25);
  btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnCanResize = [this](TObject* s, int& w, int& h, bool& r) { FormCanResize(s, w, h, r); };

  langFile_ = dialogs::LanguagePath(kOptionLanguageFile);
  TIniFileW ini(langFile_);
  btnCancel->Caption = ini.ReadString("Button", "Cancel_Button", "Cancel");
  btnHelp->Caption = ini.ReadString("Button", "Help_Button", "Help");
  btnOK->Caption = ini.ReadString("Button", "OK_Button", "OK");
  dialogs::LoadSpamFolderTexts(ini, folder);
  emptyNameText_ = ini.ReadString("General", "Message", "You haven't defined the Outlook spam folder yet.");
  standardFolderText_ = ini.ReadString("General", "StandardFolder", dialogs::kStandardFolderMessage);
  FitWidth();
  HelpFile = dialogs::HelpPath();
}

void TfrmOption::FitWidth() {
  if (Label1->Right() > txtSpamFolderName->Left) txtSpamFolderName->Left = Label1->Right() + 10;
  int edge = txtSpamFolderName->Right();
  if (edge > Width) Width = edge + 10;
}

void TfrmOption::FormShow(TObject*) { dialogs::ShowSpamFolderSettings(Folder(*this)); }

void TfrmOption::btnOKClick(TObject*) {
  if (!dialogs::SaveSpamFolderSettings(Folder(*this), emptyNameText_, standardFolderText_)) return;
  ModalResult = mrOk;
}

void TfrmOption::btnCancelClick(TObject*) { ModalResult = mrCancel; }

void TfrmOption::btnHelpClick(TObject*) { dialogs::OpenHelp(HelpFile, kHelpContext); }

void TfrmOption::FormCanResize(TObject*, int&, int&, bool& Resize) {
  dialogs::Trace("TfrmOption::FormCanResize\n");
  Resize = true;
}
