#include "dialogs/frm_confirm_dlg.h"

#include "dialogs/dialog_support.h"
#include "services/ini_file.h"
#include "services/reg_func.h"

using namespace vcl;

TfrmConfirmDlg::TfrmConfirmDlg(TComponent* owner) : TTntForm(owner) {
  Name = "frmConfirmDlg";
  Caption = u"Quorvane";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Position = poScreenCenter;
  ClientWidth = 243;
  ClientHeight = 116;

  Label1 = dialogs::AddNamed<TTntLabel>(this, "Label1");
  Label1->SetBounds(34, 30, 10, 13);
  btnYes = dialogs::AddNamed<TTntButton>(this, "btnYes");
  btnYes->SetBounds(19, 63, 89, 25);
  btnYes->OnClick = [this](TObject* s) { btnYesClick(s); };
  btnNo = dialogs::AddNamed<TTntButton>(this, "btnNo");
  btnNo->SetBounds(143, 63, 89, 25);
  btnNo->Anchors = akRight;
  btnNo->OnClick = [this](TObject* s) { btnNoClick(s); };

  dialogs::Trace("\t\t\tFrom Confirm dialog\n");
  langFile_ = dialogs::LanguagePath(kConfirmLanguageFile);
  if (g_RegFunc) {
    dialogs::Trace("\t\t\tFrom Confirm dialog\n");
    dialogs::Trace(win::Utf16ToUtf8(langFile_).c_str());
  }
  TIniFileW ini(langFile_);
  Label1->Caption = ini.ReadString("Label", "Label1", "Would you like to abort training now?");
  btnYes->Caption = ini.ReadString("Button", "Yes_Button", "Yes");
  btnNo->Caption = ini.ReadString("Button", "No_Button", "No");
  FitWidth();
}

void TfrmConfirmDlg::FitWidth() {
  if (Width < Label1->Right()) Width = Label1->Right() + Label1->Left;
}

void TfrmConfirmDlg::btnYesClick(TObject*) {
  abortTraining_ = 1;
  Close();
}

void TfrmConfirmDlg::btnNoClick(TObject*) { Close(); }
