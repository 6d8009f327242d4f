#include "dialogs/frm_option.h"

#include "dialogs/dialog_support.h"
#include "dialogs/spam_folder_check.h"
#include "platform/win/message_box.h"
#include "services/ini_file.h"
#include "services/reg_func.h"

using namespace vcl;

namespace {
constexpr int kHelpContext = 7;
constexpr int kFolderHelpContext = 9;
}  // namespace

TfrmOption::TfrmOption(TComponent* owner) : TTntForm(owner) {
  Name = "frmOption";
  Caption = u"Quorvane Settings";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Position = poScreenCenter;
  ClientWidth = 571;
  ClientHeight = 148;

  chkWhiteList = dialogs::AddNamed<TTntCheckBox>(this, "chkWhiteList");
  chkWhiteList->SetBounds(27, 17, 505, 20);
  Label1 = dialogs::AddNamed<TTntLabel>(this, "Label1");
  Label1->SetBounds(27, 57, 10, 13);
  txtSpamFolderName = dialogs::AddNamed<TEdit>(this, "txtSpamFolderName");
  txtSpamFolderName->SetBounds(207, 54, 239, 21);
  txtSpamFolderName->Hint = "Specify folder where all the spam mails will be stored";
  txtSpamFolderName->ShowHint = true;
  txtSpamFolderName->HelpContext = kFolderHelpContext;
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
  chkWhiteList->Caption =
      ini.ReadString("CheckBox", "Caption", "All emails received from contacts listed in the Address Book are Non-Spam");
  Label1->Caption = ini.ReadString("Label", "Label1", "Store new spam mail recieved into:");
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

void TfrmOption::FormShow(TObject*) {
  if (!g_RegFunc) return;
  chkWhiteList->Checked = g_RegFunc->m_WhiteList != 0;
  // The stored name is UTF-8, the same form the folder look-up reads.
  txtSpamFolderName->Text = g_RegFunc->GetSpamFolderName();
}

void TfrmOption::btnOKClick(TObject*) {
  if (txtSpamFolderName->Text.IsEmpty()) {
    MessageBoxW(nullptr, emptyNameText_.c_str(), u"Quorvane", MB_OK);
    txtSpamFolderName->SetFocus();
    return;
  }
  if (dialogs::RefuseStandardFolderName(txtSpamFolderName->Text.Get(), standardFolderText_)) {
    txtSpamFolderName->SetFocus();
    return;
  }
  if (g_RegFunc) {
    g_RegFunc->m_WhiteList = chkWhiteList->Checked ? 1 : 0;
    g_RegFunc->SetSpamFolderName(txtSpamFolderName->Text.Utf8());
    g_RegFunc->SaveOptions();
  }
  ModalResult = mrOk;
}

void TfrmOption::btnCancelClick(TObject*) { ModalResult = mrCancel; }

void TfrmOption::btnHelpClick(TObject*) { dialogs::OpenHelp(HelpFile, kHelpContext); }

void TfrmOption::FormCanResize(TObject*, int&, int&, bool& Resize) {
  dialogs::Trace("TfrmOption::FormCanResize\n");
  Resize = true;
}
