#include "dialogs/frm_help.h"

#include "dialogs/dialog_support.h"
#include "dialogs/graph_link.h"
#include "services/reg_func.h"

using namespace vcl;

namespace {
constexpr int kHelpContext = 11;
}

TfrmHelp::TfrmHelp(TComponent* owner) : TForm(owner) {
  Name = "frmHelp";
  Caption = u"Quorvane Classification Review Tip";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu | biMinimize;
  Position = poScreenCenter;
  ClientWidth = 589;
  ClientHeight = 652;
  HelpFile = dialogs::HelpPath();

  Label4 = dialogs::AddNamed<TLabel>(this, "Label4");
  Label4->Font->Style = fsBold;
  Label4->SetBounds(11, 6, 10, 13);
  Label4->Caption = "How to reclassify your e-mails using the performance graph:";
  Label1 = dialogs::AddNamed<TLabel>(this, "Label1");
  Label1->WordWrap = true;
  Label1->SetBounds(11, 26, 557, 26);
  Label1->Caption =
      "To improve the performance of Quorvane, please check the e-mails in the regions as illustrated in the "
      "sample below to verify their correct category:";
  Label5 = dialogs::AddNamed<TLabel>(this, "Label5");
  Label5->SetBounds(11, 59, 10, 13);
  Label5->Caption = "1.  Click on a square to highlight the e-mail.";
  Label6 = dialogs::AddNamed<TLabel>(this, "Label6");
  Label6->SetBounds(11, 75, 10, 13);
  Label6->Caption = "2.  Double click to open it.";
  Label7 = dialogs::AddNamed<TLabel>(this, "Label7");
  Label7->SetBounds(11, 91, 10, 13);
  Label7->Caption = "3.  Click Spam or Not-spam button to reclassify the e-mail.";
  Label8 = dialogs::AddNamed<TLabel>(this, "Label8");
  Label8->WordWrap = true;
  Label8->SetBounds(11, 111, 559, 26);
  Label8->Caption =
      "E-mails reclassified as Spam will be moved to the Spam folder and e-mails reclassified as non-spam will be "
      "moved to the Inbox.";
  Image1 = dialogs::AddNamed<TImage>(this, "Image1");
  Image1->SetBounds(8, 142, 573, 476);
  DrawReviewPicture(Image1->Picture);
  chkHelp = dialogs::AddNamed<TCheckBox>(this, "chkHelp");
  chkHelp->SetBounds(7, 628, 200, 17);
  chkHelp->Caption = "Do not show this tip again.";
  btnHelp = dialogs::AddNamed<TButton>(this, "btnHelp");
  btnHelp->SetBounds(421, 623, 75, 25);
  btnHelp->Caption = "Help";
  btnHelp->OnClick = [this](TObject* s) { btnHelpClick(s); };
  btnContinue = dialogs::AddNamed<TButton>(this, "btnContinue");
  btnContinue->SetBounds(503, 623, 75, 25);
  btnContinue->Caption = "Continue >>";
  btnContinue->OnClick = [this](TObject* s) { btnContinueClick(s); };
  dialogs::FitButtonRow({btnHelp, btnContinue}, true);
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
}

TfrmHelp::~TfrmHelp() = default;

void TfrmHelp::btnHelpClick(TObject*) { dialogs::OpenHelp(HelpFile, kHelpContext); }

void TfrmHelp::btnContinueClick(TObject*) {
  dialogs::OpenGraph();
  Close();
}

void TfrmHelp::FormClose(TObject*, TCloseAction&) {
  if (!g_RegFunc) return;
  g_RegFunc->m_ReclassHelp = chkHelp->Checked ? 0 : 1;
  g_RegFunc->SaveReclassHelp();
}

void DrawReviewPicture(TBitmap* bitmap) {
  bitmap->SetSize(573, 476);
  TCanvas* c = bitmap->Canvas;
  c->Brush->Color = RGB(236, 233, 216);
  c->FillRect(Rect(0, 0, 573, 476));
  // The plot area: spam score across, non-spam score up, both 0 to 1.
  const int x0 = 60, y0 = 430, side = 380;
  auto px = [&](double x) { return x0 + static_cast<int>(x * side); };
  auto py = [&](double y) { return y0 - static_cast<int>(y * side); };
  c->Brush->Color = clWhite;
  c->Pen->Color = clBlack;
  c->Rectangle(x0, py(1.0), px(1.0) + 1, y0 + 1);
  c->Brush->Style = bsClear;
  c->Font->Size = 8;
  c->Font->Color = clBlack;
  c->TextOut(x0 + side / 2 - 30, y0 + 14, u"Spam score");
  c->TextOut(x0 - 10, py(1.0) - 20, u"Non-spam score");
  c->TextOut(x0 - 12, y0 + 2, u"0");
  c->TextOut(px(1.0) - 4, y0 + 2, u"1");
  c->TextOut(x0 - 12, py(1.0) - 6, u"1");
  // Mails: non-spam above the line (green), spam below it (red), in a fixed pattern.
  c->Brush->Style = bsSolid;
  for (int i = 0; i < 60; ++i) {
    double t = (i * 37 % 100) / 100.0;
    double u = (i * 61 % 100) / 100.0;
    double sx = 0.05 + 0.35 * t, sy = 0.45 + 0.5 * u;  // non-spam
    c->Brush->Color = clGreen;
    c->Pen->Color = clGreen;
    c->Rectangle(px(sx) - 2, py(sy) - 2, px(sx) + 3, py(sy) + 3);
    double nx = 0.5 + 0.45 * u, ny = 0.05 + 0.3 * t;  // spam
    c->Brush->Color = clRed;
    c->Pen->Color = clRed;
    c->Rectangle(px(nx) - 2, py(ny) - 2, px(nx) + 3, py(ny) + 3);
  }
  // The doubtful ones: spam along the non-spam axis, non-spam along the spam axis.
  for (int i = 0; i < 8; ++i) {
    double t = (i * 53 % 100) / 100.0;
    c->Brush->Color = clRed;
    c->Pen->Color = clRed;
    c->Rectangle(px(0.02) - 2, py(0.05 + 0.7 * t) - 2, px(0.02) + 3, py(0.05 + 0.7 * t) + 3);
    c->Brush->Color = clGreen;
    c->Pen->Color = clGreen;
    c->Rectangle(px(0.05 + 0.55 * t) - 2, py(0.02) - 2, px(0.05 + 0.55 * t) + 3, py(0.02) + 3);
  }
  // The threshold line y = 0.9 x - 0.02.
  c->Pen->Color = clBlue;
  c->Pen->Width = 2;
  c->MoveTo(px(0.0222), py(0.0));
  c->LineTo(px(1.0), py(0.88));
  // The three regions to check, ringed, each with its call-out.
  c->Pen->Color = RGB(255, 128, 0);
  c->Brush->Style = bsClear;
  c->Ellipse(px(0.0) - 12, py(0.78), px(0.08), py(0.0) + 8);
  c->Ellipse(px(0.3), py(0.62), px(0.72), py(0.2));
  c->Ellipse(px(0.0), py(0.08), px(0.62), py(0.0) + 10);
  c->Pen->Width = 1;
  c->Font->Color = RGB(160, 60, 0);
  c->TextOut(px(0.1), py(0.86), u"Check spam along the non-spam axis");
  c->TextOut(px(0.62), py(0.66), u"Check mails near the line");
  c->TextOut(px(0.64), py(0.06), u"Check non-spam along the spam axis");
}
