#include "dialogs/frm_about.h"

#include <functional>

#include "dialogs/dialog_support.h"
#include "services/reg_func.h"

using namespace vcl;

namespace {

using Painter = std::function<void(TCanvas*)>;

constexpr TColor kOutline = RGB(64, 64, 64);

void Envelope(TCanvas* c) {
  c->Pen->Color = kOutline;
  c->Brush->Style = bsSolid;
  c->Brush->Color = RGB(250, 245, 225);
  c->Rectangle(0, 3, 13, 13);
  c->MoveTo(0, 3);
  c->LineTo(6, 8);
  c->LineTo(13, 3);
}

void Badge(TCanvas* c, TColor colour) {
  c->Pen->Color = kOutline;
  c->Brush->Color = colour;
  c->Ellipse(8, 8, 16, 16);
}

void Minus(TCanvas* c) {
  Envelope(c);
  Badge(c, clRed);
  c->Pen->Color = clWhite;
  c->MoveTo(10, 12);
  c->LineTo(14, 12);
}

void Plus(TCanvas* c) {
  Envelope(c);
  Badge(c, RGB(0, 160, 0));
  c->Pen->Color = clWhite;
  c->MoveTo(10, 12);
  c->LineTo(14, 12);
  c->MoveTo(12, 10);
  c->LineTo(12, 14);
}

void Tools(TCanvas* c) {
  // A spanner and a screwdriver crossed.
  c->Pen->Color = RGB(90, 90, 110);
  c->Pen->Width = 2;
  c->MoveTo(3, 13);
  c->LineTo(12, 4);
  c->Pen->Color = RGB(180, 120, 40);
  c->MoveTo(3, 3);
  c->LineTo(12, 12);
  c->Pen->Width = 1;
  c->Pen->Color = RGB(90, 90, 110);
  c->Brush->Color = RGB(160, 160, 180);
  c->Ellipse(10, 1, 15, 6);
}

void Mortarboard(TCanvas* c) {
  Envelope(c);
  c->Pen->Color = clBlack;
  c->Brush->Color = clBlack;
  c->Rectangle(7, 7, 16, 9);
  c->Rectangle(9, 9, 14, 12);
  c->Pen->Color = RGB(240, 190, 40);
  c->MoveTo(15, 8);
  c->LineTo(15, 13);
}

void Chart(TCanvas* c) {
  c->Pen->Color = clBlack;
  c->MoveTo(1, 1);
  c->LineTo(1, 14);
  c->LineTo(15, 14);
  c->Brush->Color = clBlue;
  c->Pen->Color = clBlue;
  c->Rectangle(3, 8, 6, 14);
  c->Brush->Color = clGreen;
  c->Pen->Color = clGreen;
  c->Rectangle(7, 4, 10, 14);
  c->Brush->Color = clRed;
  c->Pen->Color = clRed;
  c->Rectangle(11, 10, 14, 14);
}

void Query(TCanvas* c) {
  Envelope(c);
  Badge(c, clYellow);
  c->Pen->Color = clBlack;
  c->MoveTo(11, 10);
  c->LineTo(13, 10);
  c->LineTo(13, 12);
  c->LineTo(12, 12);
  c->SetPixel(12, 14, clBlack);
}

void Exclamation(TCanvas* c) {
  Envelope(c);
  Badge(c, clYellow);
  c->Pen->Color = clBlack;
  c->MoveTo(12, 9);
  c->LineTo(12, 13);
  c->SetPixel(12, 14, clBlack);
}

void AlertSquare(TCanvas* c) {
  c->Pen->Color = kOutline;
  c->Brush->Color = clYellow;
  c->Rectangle(1, 1, 15, 15);
  c->Pen->Color = clBlack;
  c->Pen->Width = 2;
  c->MoveTo(8, 3);
  c->LineTo(8, 10);
  c->Pen->Width = 1;
  c->Brush->Color = clBlack;
  c->Rectangle(7, 11, 9, 13);
}

void Sheet(TCanvas* c) {
  c->Pen->Color = kOutline;
  c->Brush->Color = clWhite;
  c->Rectangle(3, 0, 13, 16);
  c->Pen->Color = clGray;
  for (int y = 4; y < 14; y += 3) {
    c->MoveTo(5, y);
    c->LineTo(11, y);
  }
}

// The mask: black where the picture differs from the untouched background.
void MaskOf(const TBitmap& picture, TBitmap* mask, TColor background) {
  mask->SetSize(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      mask->Canvas->SetPixel(x, y, picture.Canvas->GetPixel(x, y) == background ? clWhite : clBlack);
}

void AddFace(TImageList* list, const Painter& paint, bool withMask) {
  // Drawn on a colour no face uses, so the mask can tell the shape from the background.
  const TColor background = RGB(255, 0, 255);
  TBitmap picture(16, 16);
  picture.PixelFormat = pf32bit;
  picture.Canvas->Brush->Color = background;
  picture.Canvas->FillRect(Rect(0, 0, 16, 16));
  paint(picture.Canvas);
  TBitmap mask(16, 16);
  MaskOf(picture, &mask, background);
  // Transparent parts of the picture become white, as a button face expects.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (picture.Canvas->GetPixel(x, y) == background) picture.Canvas->SetPixel(x, y, clWhite);
  list->Add(&picture);
  if (withMask) list->Add(&mask);
}

}  // namespace

TfrmAbout::TfrmAbout(TComponent* owner) : TForm(owner), ImageList1(std::make_unique<TImageList>(this)) {
  Name = "frmAbout";
  Caption = u"About Quorvane";
  BorderStyle = bsSingle;
  BorderIcons = biSystemMenu | biMinimize;
  Position = poScreenCenter;
  ClientWidth = 266;
  ClientHeight = 112;
  lblAbout = dialogs::AddNamed<TLabel>(this, "lblAbout");
  lblAbout->SetBounds(8, 8, 10, 13);
  lblAbout->Caption = AboutText("");

  ImageList1->Name = "ImageList1";
  ImageList1->Width = 16;
  ImageList1->Height = 16;
  AddFace(ImageList1.get(), Minus, true);
  AddFace(ImageList1.get(), Plus, true);
  AddFace(ImageList1.get(), Tools, true);
  AddFace(ImageList1.get(), Mortarboard, true);
  AddFace(ImageList1.get(), Chart, true);
  AddFace(ImageList1.get(), Query, true);
  AddFace(ImageList1.get(), Exclamation, true);
  AddFace(ImageList1.get(), AlertSquare, false);
  AddFace(ImageList1.get(), Sheet, true);
}

TfrmAbout::~TfrmAbout() = default;

void TfrmAbout::ShowAbout() {
  char version[64] = {};
  if (g_RegFunc) g_RegFunc->GetVersion(version, sizeof version);
  lblAbout->Caption = AboutText(version);
  ShowModal();
}

std::string TfrmAbout::AboutText(const std::string& version) {
  std::string v = version.substr(0, kAboutVersionLength);
  return "Quorvane spam filter, version " + v;
}
