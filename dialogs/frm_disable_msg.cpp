#include "dialogs/frm_disable_msg.h"

#include <algorithm>

#include "dialogs/dialog_support.h"
#include "services/ini_file.h"

using namespace vcl;

namespace {
constexpr char kUpperLine[] = "Quorvane will be disabled until you have collected these. ";
constexpr char kLowerLine[] = "You still have less than 100 non-spam emails in your folders.";
constexpr int kHelpContext = 8;
}  // namespace

TfrmDisableMsg::TfrmDisableMsg(TComponent* owner) : TTntForm(owner) {
  Name = "frmDisableMsg";
  Caption = u"Quorvane";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu;
  Position = poScreenCenter;
  ClientWidth = 602;
  ClientHeight = 113;
  HelpFile = dialogs::HelpPath();

  Image1 = dialogs::AddNamed<TImage>(this, "Image1");
  Image1->SetBounds(8, 12, 225, 90);
  Image1->Transparent = true;
  dialogs::DrawProductLogo(Image1->Picture);
  lblMsg = dialogs::AddNamed<TTntLabel>(this, "lblMsg");
  lblMsg->SetBounds(240, 16, 10, 13);
  Label1 = dialogs::AddNamed<TTntLabel>(this, "Label1");
  Label1->SetBounds(240, 43, 10, 13);
  Button1 = dialogs::AddNamed<TTntButton>(this, "Button1");
  Button1->SetBounds(360, 79, 101, 25);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2 = dialogs::AddNamed<TTntButton>(this, "Button2");
  Button2->SetBounds(488, 79, 101, 25);
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };

  // The rows are measured with the design texts, before the language file's.
  lblMsg->Caption = "Quorvane will be disabled until you have";
  Label1->Caption = "You still have less than 100 non-spam emails.";
  RowMargins upper = Measure(lblMsg);
  RowMargins lower = Measure(Label1);

  langFile_ = dialogs::LanguagePath(kDisableMsgLanguageFile);
  TIniFileW ini(langFile_);
  Label1->Caption = ini.ReadString("Label", "Label1", kLowerLine);
  lblMsg->Caption = ini.ReadString("Label", "Label2", kUpperLine);
  Button1->Caption = ini.ReadString("Button", "OK_Button", "OK");
  Button2->Caption = ini.ReadString("Button", "Help_Button", "Help");
  FitWidth(upper, lower);
}

TfrmDisableMsg::RowMargins TfrmDisableMsg::Measure(TControl* label) const {
  RowMargins m;
  m.left = Image1->Left;
  m.gap = label->Left - Image1->Right();
  m.right = Width - label->Right();
  return m;
}

void TfrmDisableMsg::FitWidth(const RowMargins& upper, const RowMargins& lower) {
  auto need = [this](const RowMargins& m, TControl* label) {
    return m.left + Image1->Width + m.gap + label->Width + m.right;
  };
  int width = std::max(need(upper, lblMsg), need(lower, Label1));
  // The window may narrow for short texts, but never so far that it cuts off a button.
  int buttons = Button2->Right() + (Width - ClientWidth) + Image1->Left;
  Width = std::max(width, buttons);
}

void TfrmDisableMsg::Button1Click(TObject*) { Close(); }

void TfrmDisableMsg::Button2Click(TObject*) { dialogs::OpenHelp(HelpFile, kHelpContext); }
