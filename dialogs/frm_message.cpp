#include "dialogs/frm_message.h"

#include <algorithm>

#include "dialogs/dialog_support.h"
#include "services/ini_file.h"

using namespace vcl;

TfrmMessage::TfrmMessage(TComponent* owner) : TTntForm(owner) {
  Name = "frmMessage";
  Caption = u"Quorvane";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Position = poScreenCenter;
  ClientWidth = 506;
  ClientHeight = 97;

  Label1 = dialogs::AddNamed<TTntLabel>(this, "Label1");
  Label1->WordWrap = true;
  Label1->SetBounds(24, 16, 460, 13);
  btnOK = dialogs::AddNamed<TTntButton>(this, "btnOK");
  btnOK->SetBounds(128, 60, 126, 25);
  btnOK->ShowHint = true;
  btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
  btnNo = dialogs::AddNamed<TTntButton>(this, "btnNo");
  btnNo->SetBounds(266, 59, 126, 25);
  btnNo->Anchors = akTop | akRight;
  btnNo->ShowHint = true;
  btnNo->OnClick = [this](TObject* s) { btnNoClick(s); };
  OnShow = [this](TObject* s) { FormShow(s); };

  langFile_ = dialogs::LanguagePath(kMessageLanguageFile);
  TIniFileW ini(langFile_);
  Label1->Caption = ini.ReadString("Label", "Label1", "Quorvane will remain deactivated until training has been run.");
  btnOK->Caption = ini.ReadString("Button", "OK_Button", "Yes,I will train Quorvane later");
  btnNo->Caption = ini.ReadString("Button", "NO_Button", "No, I would like to train Quorvane now");
  btnOK->Hint = ini.ReadString("Hint", "OK_Button", "Yes,I will train Quorvane later");
  btnNo->Hint = ini.ReadString("Hint", "NO_Button", "No, I would like to train Quorvane now");
  FitWidth();
}

void TfrmMessage::FitWidth() {
  if (Label1->Right() > Width) Width = Label1->Right() + 10;
  // Both answers are read whole: the buttons grow to their captions, and the
  // pair moves to the middle (the window widens) when it no longer fits.
  const int between = btnNo->Left - btnOK->Right();
  const int row = dialogs::FitButtonRow({btnOK, btnNo});
  const int margin = Label1->Left;
  if (btnNo->Right() + margin > ClientWidth) {
    if (row + 2 * margin > ClientWidth) ClientWidth = row + 2 * margin;
    btnOK->Left = (ClientWidth - row) / 2;
    btnNo->Left = btnOK->Right() + between;
  }
  // A long question wraps onto more lines: keep the buttons below it.
  int gap = Label1->Bottom() + 8 - std::min<int>(btnOK->Top, btnNo->Top);
  if (gap > 0) {
    btnOK->Top += gap;
    btnNo->Top += gap;
    ClientHeight += gap;
  }
}

void TfrmMessage::FormShow(TObject*) { trainNow_ = 0; }

void TfrmMessage::btnOKClick(TObject*) {
  dialogs::Trace("TfrmMessage::btnOKClick\n");
  Close();
}

void TfrmMessage::btnNoClick(TObject*) {
  dialogs::Trace("TfrmMessage::btnNoClick\n");
  trainNow_ = 1;
  Close();
}
