#include "dialogs/frm_settings2.h"

#include "dialogs/dialog_support.h"
#include "dialogs/frm_message.h"
#include "dialogs/spam_folder_check.h"
#include "dialogs/training_request.h"
#include "services/ini_file.h"

using namespace vcl;

namespace {
constexpr int kHelpContext = 7;

dialogs::SpamFolderControls Folder(const TfrmSettings2& form) {
  return {form.chkWhiteList, form.Label1, form.txtSpamFolderName};
}
}  // namespace

TfrmSettings2::TfrmSettings2(TComponent* owner) : TTntForm(owner) {
  Name = "frmSettings2";
  Caption = u"Settings";
  BorderStyle = bsSizeable;
  BorderIcons = biSystemMenu;
  Position = poDesigned;
  SetBounds(384, 337, 580, 173);

  const dialogs::SpamFolderControls folder = dialogs::AddSpamFolderControls(this);
  chkWhiteList = folder.whiteList;
  chkWhiteList->SetBounds(33, 17, 505, 20);
  Label1 = folder.label;
  Label1->SetBounds(37, 51, 10, 13);
  txtSpamFolderName = folder.folderName;
  txtSpamFolderName->SetBounds(253, 46, 220, 21);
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
  dialogs::LoadSpamFolderTexts(ini, folder);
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

void TfrmSettings2::FormShow(TObject*) { dialogs::ShowSpamFolderSettings(Folder(*this)); }

void TfrmSettings2::btnOKClick(TObject*) {
  static const std::u16string kEmptyName =
      u"Sorry you have not specify the Outlook folder for spam yet!!";
  if (!dialogs::SaveSpamFolderSettings(Folder(*this), kEmptyName, standardFolderText_)) return;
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
