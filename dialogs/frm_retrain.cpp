#include "dialogs/frm_retrain.h"

#include <algorithm>
#include <memory>

#include "dialogs/dialog_support.h"
#include "dialogs/frm_message.h"
#include "dialogs/frm_settings2.h"
#include "services/ini_file.h"

using namespace vcl;

namespace {
constexpr int kHelpContext = 8;
}

TfrmRetrain::TfrmRetrain(TComponent* owner) : TTntForm(owner) {
  Name = "frmRetrain";
  Caption = u"Quorvane";
  BorderStyle = bsSizeable;
  BorderIcons = biSystemMenu;
  Position = poDesigned;
  SetBounds(379, 358, 613, 155);
  HelpFile = dialogs::HelpPath();

  Image1 = dialogs::AddNamed<TImage>(this, "Image1");
  Image1->SetBounds(8, 12, 225, 97);
  Image1->Transparent = true;
  dialogs::DrawProductLogo(Image1->Picture);
  Label1 = dialogs::AddNamed<TTntLabel>(this, "Label1");
  Label1->SetBounds(248, 14, 10, 13);
  Label2 = dialogs::AddNamed<TTntLabel>(this, "Label2");
  Label2->WordWrap = true;
  Label2->SetBounds(248, 41, 279, 26);
  btnHelp = dialogs::AddNamed<TTntButton>(this, "btnHelp");
  btnHelp->SetBounds(284, 86, 97, 31);
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnNext = dialogs::AddNamed<TTntButton>(this, "btnNext");
  btnNext->SetBounds(384, 86, 97, 31);
  btnNext->OnClick = [this](TObject* s) { btnNextClick(s); };
  btnClose = dialogs::AddNamed<TTntButton>(this, "btnClose");
  btnClose->SetBounds(485, 86, 97, 31);
  btnClose->OnClick = [this](TObject* s) { btnCloseClick(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };

  langFile_ = dialogs::LanguagePath(kRetrainLanguageFile);
  TIniFileW ini(langFile_);
  btnClose->Caption = ini.ReadString("Button", "Close_Button", "Close");
  btnHelp->Caption = ini.ReadString("Button", "Help_Button", "Help");
  btnNext->Caption = ini.ReadString("Button", "Next_Button", "Next >>");
  Label1->Caption = ini.ReadString("Label", "Label1", "You now have sufficient e-mails to train Quorvane.");
  Label2->Caption =
      ini.ReadString("Label", "Label2", "Please click Next to configure your settings and proceed with training.");
  FitTexts();
}

void TfrmRetrain::FitTexts() {
  const int margin = ClientWidth - btnClose->Right();
  int need = std::max<int>(Label1->Right(), Label2->Right()) + margin;
  if (need > ClientWidth) ClientWidth = need;
  int gap = Label2->Bottom() + 8 - btnNext->Top;
  if (gap > 0) {
    for (TControl* b : {static_cast<TControl*>(btnHelp), static_cast<TControl*>(btnNext),
                        static_cast<TControl*>(btnClose)})
      b->Top += gap;
    ClientHeight += gap;
  }
}

void TfrmRetrain::btnNextClick(TObject*) {
  auto settings = std::make_unique<TfrmSettings2>(nullptr);
  Hide();
  if (settings->ShowModal() == mrOk) proceeded_ = 1;
  settings.reset();
  Close();
}

void TfrmRetrain::btnHelpClick(TObject*) { dialogs::OpenHelp(HelpFile, kHelpContext); }

void TfrmRetrain::btnCloseClick(TObject*) { Close(); }

void TfrmRetrain::FormClose(TObject*, TCloseAction&) {
  if (proceeded_) return;
  bool trainNow = false;
  {
    TfrmMessage question(nullptr);
    question.ShowModal();
    trainNow = question.TrainNow() != 0;
  }
  if (trainNow) btnNextClick(this);
}
