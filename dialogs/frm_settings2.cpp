#include "dialogs/frm_settings2.h"

#include "dialogs/dialog_support.h"
#include "dialogs/frm_message.h"
#include "dialogs/spam_folder_check.h"
#include "dialogs/training_request.h"
#include "platform/win/message_box.h"
#include "services/ini_file.h"
#include "services/reg_func.h"

using namespace vcl;

namespace {
constexpr int kHelpContext = 7;
constexpr int kFolderHelpContext = 9;
}  // namespace

TfrmSettings2::TfrmSettings2(TComponent* owner) : TTntForm(owner) {
  Name = "frmSettings2";
  Caption = u"Settings";
  BorderStyle = bsSizeable;
  BorderIcons = biSystemMenu;
  Position = poDesigned;
  SetBounds(384, 337, 580, 173);

  chkWhiteList = dialogs::AddNamed<TTntCheckBox>(this, "chkWhiteList");
  chkWhiteList->SetBounds(33, 17, 505, 20);
  Label1 = dialogs::AddNamed<TTntLabel>(this, "Label1");
  Label1->SetBounds(37, 51, 10, 13);
  txtSpamFolderName = dialogs::AddNamed<TEdit>(this, "txtSpamFolderName");
  txtSpamFolderName->SetBounds(253, 46, 220, 21);
  txtSpamFolderName->Hint = "Specify folder where all the spam mails will be stored";
  txtSpamFolderName->ShowHint = true;
  txtSpamFolderName->HelpContext = kFolderHelpContext;
  btnHelp = dialogs::AddNamed<TTntButton>(this, "btnHelp");
  btnHelp->SetBounds(273, 105, 113, 25);
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnOK = dialogs::AddNamed<TTntButton>(this, "btnOK");
  btnOK->SetBounds(429, 105, 113, 25);
  btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  langFile_ = dialogs::LanguagePath(kSettings2LanguageFile);
  TIniFileW ini(langFile_);
  btnHelp->Caption = ini.ReadString("Button", "Help_Button", "Help");
  btnOK->Caption = ini.ReadString("Button", "Next_Button", "Next >>");
  chkWhiteList->Caption =
      ini.ReadString("CheckBox", "Caption", "All emails received from contacts listed in the Address Book are Non-Spam");
  Label1->Caption = ini.ReadString("Label", "Label1", "Store new spam mail recieved into:");
  standardFolderText_ = ini.ReadString("General", "StandardFolder", dialogs::kStandardFolderMessage);
  HelpFile = dialogs::HelpPath();
  chkWhiteList->Hint = "Treat all e-mails received from\r\nemail addresses in contact list as non spam.";
  chkWhiteList->ShowHint = true;
  AlignFolderEdit();
}

void TfrmSettings2::AlignFolderEdit() {
  if (txtSpamFolderName->Left < Label1->Right()) txtSpamFolderName->Left = Label1->Right() + 10;
  // A long label must not push the edit out of the window.
  int need = txtSpamFolderName->Right() + 10;
  if (need > ClientWidth) ClientWidth = need;
}

void TfrmSettings2::FormShow(TObject*) {
  if (!g_RegFunc) return;
  chkWhiteList->Checked = g_RegFunc->m_WhiteList != 0;
  // The stored name is UTF-8, the same form the folder look-up reads.
  txtSpamFolderName->Text = g_RegFunc->GetSpamFolderName();
}

void TfrmSettings2::btnOKClick(TObject*) {
  if (txtSpamFolderName->Text.IsEmpty()) {
    MessageBoxW(nullptr, u"Sorry you have not specify the Outlook folder for spam yet!!", u"Quorvane", MB_OK);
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
  dialogs::RequestTraining();
  proceeded_ = 1;
  ModalResult = mrOk;
}

void TfrmSettings2::btnHelpClick(TObject*) { dialogs::OpenHelp(HelpFile, kHelpContext); }

void TfrmSettings2::FormClose(TObject*, TCloseAction& Action) {
  if (proceeded_) return;
  bool trainNow = false;
  {
    TfrmMessage question(nullptr);
    question.ShowModal();
    trainNow = question.TrainNow() != 0;
  }
  if (trainNow) {
    Action = caNone;
    return;
  }
  ModalResult = mrOk;
}
