#include "platform/vcl/stdctrls.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QPalette>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scripted_user.h"

namespace vcl {
namespace {

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::Ensure();
    form = std::make_unique<TForm>();
    form->SetBounds(0, 0, 400, 300);
  }
  std::unique_ptr<TForm> form;
};

TEST_F(ControlsTest, EveryTextIsDrawnInDejaVuSans) {
  TLabel* label = form->Add<TLabel>();
  label->Font->Name = u"MS Sans Serif";
  EXPECT_EQ(QFontInfo(label->Widget()->font()).family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(label->Font->Name, u"MS Sans Serif");  // the name asked for is kept
  EXPECT_EQ(label->Font->Height, -11);              // 8 points at 96 dpi
}

TEST_F(ControlsTest, TextWidthFollowsFontSizeAndStyle) {
  TCanvas* c = form->Canvas;
  int plain = c->TextWidth(u"Non Spam:");
  EXPECT_GT(plain, 30);
  c->Font->Style = fsBold;
  int bold = c->TextWidth(u"Non Spam:");
  c->Font->Style = 0;
  c->Font->Size = 16;
  int big = c->TextWidth(u"Non Spam:");
  EXPECT_GT(bold, plain);
  EXPECT_GT(big, plain * 3 / 2);
  EXPECT_EQ(c->TextWidth(std::string("Non Spam:")), big);
}

TEST_F(ControlsTest, AutoSizeLabelTakesTheSizeOfItsText) {
  TLabel* label = form->Add<TLabel>();
  label->SetBounds(16, 24, 10, 10);
  label->Caption = u"Sample Spam used for training :";
  EXPECT_EQ(label->Width, label->Canvas->TextWidth(u"Sample Spam used for training :"));
  EXPECT_EQ(label->Height, label->Canvas->TextHeight(u"X"));
  EXPECT_EQ(label->Left, 16);
  int w = label->Width;
  label->Caption = "Sample Spam used for training : longer";  // 8-bit setter
  EXPECT_GT(label->Width, w);
  label->Caption = u"";
  EXPECT_GT(label->Height, 0);  // an empty label keeps one line
}

TEST_F(ControlsTest, RightAlignedAutoSizeLabelKeepsItsRightEdge) {
  TLabel* value = form->Add<TLabel>();
  value->Alignment = taRightJustify;
  value->Caption = u"0";
  value->SetBounds(339, 23, value->Width, value->Height);
  int right = value->Right();
  value->Caption = u"123456";
  EXPECT_EQ(value->Right(), right);
  EXPECT_LT(value->Left, 339);
}

TEST_F(ControlsTest, WordWrappedLabelKeepsWidthAndGrowsInHeight) {
  TLabel* label = form->Add<TLabel>();
  label->WordWrap = true;
  label->SetBounds(16, 144, 120, 10);
  label->Caption = u"(Note : Sample spam mails will be used for training if there are not enough spam mails available.)";
  EXPECT_EQ(label->Width, 120);
  EXPECT_GE(label->Height, 3 * label->Canvas->TextHeight(u"X"));
}

TEST_F(ControlsTest, AutoSizeOffKeepsBounds) {
  TLabel* label = form->Add<TLabel>();
  label->AutoSize = false;
  label->SetBounds(1, 2, 33, 44);
  label->Caption = u"a much longer text than fits";
  EXPECT_EQ(label->Width, 33);
  EXPECT_EQ(label->Height, 44);
}

TEST_F(ControlsTest, FontColourIsTheTextColour) {
  TLabel* line = form->Add<TLabel>();
  line->Font->Height = -16;
  line->Font->Color = clFuchsia;
  line->Caption = u"___";
  EXPECT_EQ(line->Widget()->palette().color(QPalette::WindowText), QColor(255, 0, 255));
  EXPECT_EQ(line->Font->Height, -16);
}

TEST_F(ControlsTest, ChildrenTakeTheFormFontUntilTheyGetTheirOwn) {
  TLabel* inherits = form->Add<TLabel>();
  TLabel* own = form->Add<TLabel>();
  own->Font->Size = 16;
  form->Font->Size = 12;
  EXPECT_EQ(inherits->Font->Size, 12);
  EXPECT_TRUE(inherits->ParentFont);
  EXPECT_EQ(own->Font->Size, 16);
  EXPECT_FALSE(own->ParentFont);
}

struct AnchorCase {
  TAnchors anchors;
  int left, top, width, height;  // after the parent grows by 60 x 40
};

TEST_F(ControlsTest, AnchoredControlsFollowTheirParent) {
  const AnchorCase cases[] = {
      {akLeft | akTop, 10, 10, 50, 20},
      {akRight | akTop, 70, 10, 50, 20},
      {akLeft | akRight | akTop, 10, 10, 110, 20},
      {akLeft | akBottom, 10, 50, 50, 20},
      {akLeft | akTop | akBottom, 10, 10, 50, 60},
      {akRight | akBottom, 70, 50, 50, 20},
      {akLeft | akTop | akRight | akBottom, 10, 10, 110, 60},
      {akTop, 40, 10, 50, 20},  // neither left nor right: keeps its place relative to the middle
      {0, 40, 30, 50, 20},
  };
  for (const AnchorCase& c : cases) {
    TPanel* parent = form->Add<TPanel>();
    parent->SetBounds(0, 0, 200, 100);
    TButton* child = parent->Add<TButton>();
    child->SetBounds(10, 10, 50, 20);
    child->Anchors = c.anchors;
    parent->SetBounds(0, 0, 260, 140);
    EXPECT_EQ(child->Left, c.left) << "anchors " << c.anchors;
    EXPECT_EQ(child->Top, c.top) << "anchors " << c.anchors;
    EXPECT_EQ(child->Width, c.width) << "anchors " << c.anchors;
    EXPECT_EQ(child->Height, c.height) << "anchors " << c.anchors;
    // Back to the first size: back to the first place, without drift.
    parent->SetBounds(0, 0, 200, 100);
    EXPECT_EQ(child->Left, 10);
    EXPECT_EQ(child->Width, 50);
    form->RemoveControl(parent);
  }
}

TEST_F(ControlsTest, AnchorsCascadeThroughGroupBoxes) {
  form->ClientWidth = 449;
  TGroupBox* group = form->Add<TGroupBox>();
  group->SetBounds(8, 8, 433, 105);
  group->Anchors = akLeft | akTop | akRight;
  TLabel* value = group->Add<TLabel>();
  value->Caption = u"0";
  value->Left = 339;
  value->Anchors = akTop | akRight;
  form->ClientWidth = 449 + 25;
  EXPECT_EQ(group->Width, 433 + 25);
  EXPECT_EQ(value->Left, 339 + 25);
  EXPECT_EQ(value->Widget()->geometry().left(), 339 + 25);  // the real widget moved too
}

TEST_F(ControlsTest, ButtonSetsItsFormsModalResultBeforeOnClick) {
  TButton* ok = form->Add<TButton>();
  ok->ModalResult = mrOk;
  TModalResult seen = -1;
  ok->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, ok);
    seen = form->ModalResult;
  };
  static_cast<QAbstractButton*>(ok->Widget())->click();
  EXPECT_EQ(seen, mrOk);
  EXPECT_EQ(form->ModalResult, mrOk);
}

TEST_F(ControlsTest, CheckBoxReportsEveryChangeOfChecked) {
  TCheckBox* box = form->Add<TCheckBox>();
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  box->Checked = true;
  EXPECT_EQ(clicks, 1);
  box->Checked = true;  // no change, no event
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(static_cast<QAbstractButton*>(box->Widget())->isChecked());
  static_cast<QAbstractButton*>(box->Widget())->click();  // the user unticks it
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box->Checked);
}

TEST_F(ControlsTest, EditTextAndOnChange) {
  TEdit* edit = form->Add<TEdit>();
  std::vector<std::u16string> changes;
  edit->OnChange = [&](TObject*) { changes.push_back(edit->Text); };
  edit->Text = "Spam";
  EXPECT_EQ(changes, std::vector<std::u16string>{u"Spam"});
  EXPECT_EQ(static_cast<QLineEdit*>(edit->Widget())->text().toStdString(), "Spam");
  static_cast<QLineEdit*>(edit->Widget())->setText(QStringLiteral("Junk"));  // as typed
  EXPECT_TRUE(edit->Text == u"Junk");
  EXPECT_TRUE(edit->Caption == "Junk");
  EXPECT_EQ(changes.size(), 2u);
}

TEST_F(ControlsTest, ScrollBarKeepsPositionInRangeAndTellsUserScrollsApart) {
  TScrollBar* bar = form->Add<TScrollBar>();
  int scrolls = 0, changes = 0;
  bar->OnScroll = [&](TObject*, TScrollCode, int& pos) {
    ++scrolls;
    if (pos > 900) pos = 900;  // a handler may change where the user scrolled to
  };
  bar->OnChange = [&](TObject*) { ++changes; };
  bar->Min = 100;
  bar->Max = 1000;
  EXPECT_EQ(bar->Position, 100);  // clamped into the range
  bar->Position = 5000;
  EXPECT_EQ(bar->Position, 1000);
  EXPECT_EQ(scrolls, 0);  // the program's positions are no scrolls
  EXPECT_EQ(changes, 2);
  bar->Scroll(scTrack, 950);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(bar->Position, 900);
  EXPECT_THROW(bar->Max = 50, std::invalid_argument);
  bar->SetParams(300, 100, 250);
  EXPECT_EQ(bar->Position, 250);
}

TEST_F(ControlsTest, ProgressBarClampsAndStepsAround) {
  TProgressBar* bar = form->Add<TProgressBar>();
  bar->Position = 150;
  EXPECT_EQ(bar->Position, 100);
  bar->Position = 95;
  bar->Step = 10;
  bar->StepIt();
  EXPECT_EQ(bar->Position, 5);
}

TEST_F(ControlsTest, ToolBarLaysOutButtonsAndShowsImages) {
  TImageList images;
  TBitmap face(16, 16);
  face.Canvas->Brush->Color = clRed;
  face.Canvas->FillRect(Rect(0, 0, 16, 16));
  images.Add(&face);
  images.Add(&face);
  TToolBar* bar = form->Add<TToolBar>();
  bar->ShowCaptions = true;
  bar->List = true;
  bar->ButtonWidth = 91;
  bar->Images = &images;
  TToolButton* del = bar->Add<TToolButton>();
  TToolButton* spam = bar->Add<TToolButton>();
  del->Caption = u"Delete";
  spam->Caption = u"Spam";
  spam->ImageIndex = 0;
  EXPECT_EQ(bar->ButtonCount(), 2);
  EXPECT_EQ(del->Left, 0);
  EXPECT_EQ(spam->Left, 91);
  EXPECT_EQ(spam->Width, 91);
  int clicks = 0;
  spam->OnClick = [&](TObject*) { ++clicks; };
  static_cast<QAbstractButton*>(spam->Widget())->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(static_cast<QAbstractButton*>(spam->Widget())->icon().isNull());
}

TEST_F(ControlsTest, ImageListCopiesPicturesIn) {
  TImageList list;
  TBitmap pic(16, 16), mask(16, 16);
  pic.Canvas->SetPixel(3, 4, clLime);
  EXPECT_EQ(list.Add(&pic, &mask), 0);
  pic.Canvas->SetPixel(3, 4, clRed);  // the list keeps its own copy
  TBitmap out;
  ASSERT_TRUE(list.GetBitmap(0, &out));
  EXPECT_EQ(out.Canvas->GetPixel(3, 4), clLime);
  EXPECT_NE(list.Mask(0), nullptr);
  EXPECT_FALSE(list.GetBitmap(1, &out));
  EXPECT_FALSE(list.GetBitmap(-1, &out));
  EXPECT_EQ(list.Count(), 1);
}

// Mail in Chinese, Japanese and Korean is drawn with real glyphs (from a
// fallback font), not with the empty boxes of a character no font has.
TEST_F(ControlsTest, ChineseJapaneseAndKoreanTextIsDrawnWithRealGlyphs) {
  auto picture = [this](std::u16string_view text) {
    TLabel* label = form->Add<TLabel>();
    label->Caption = std::u16string(text);
    QImage shot = label->Widget()->grab().toImage();
    form->RemoveControl(label);
    return shot;
  };
  const QImage missing = picture(u"\uE000\uE001");  // private use: in no font
  for (const char16_t* text : {u"\u4E2D\u6587", u"\u3042\u30AB", u"\uD55C\uAD6D"}) {
    SCOPED_TRACE(QString::fromUtf16(text).toStdString());
    const QImage shot = picture(text);
    EXPECT_NE(shot, missing);
  }
}

TEST_F(ControlsTest, FindChildControlLooksThroughTheChildrensChildren) {
  TPanel* outer = form->Add<TPanel>();
  TButton* inner = outer->Add<TButton>();
  inner->Name = "btnYes";
  TLabel* label = form->Add<TLabel>();
  label->Name = "Label1";
  EXPECT_EQ(form->FindChildControl("btnYes"), inner);
  EXPECT_EQ(form->FindChildControl("Label1"), label);
  EXPECT_EQ(form->FindChildControl("btnNo"), nullptr);
  EXPECT_EQ(outer->FindChildControl("Label1"), nullptr);
}

TEST_F(ControlsTest, ImageShowsItsPicture) {
  TImage* image = form->Add<TImage>();
  image->SetBounds(0, 0, 20, 20);
  image->Picture->SetSize(20, 20);
  image->Picture->Canvas->Brush->Color = clBlue;
  image->Picture->Canvas->FillRect(Rect(0, 0, 20, 20));
  QImage shot = image->Widget()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(0, 0, 255));
}

TEST_F(ControlsTest, HintsShowAsTooltipsWhenAsked) {
  TLabel* title = form->Add<TLabel>();
  title->Hint = u"A new e-mail that was classified as spam\r\nand has not been reclassified by the user";
  EXPECT_TRUE(title->Widget()->toolTip().isEmpty());
  title->ShowHint = true;
  EXPECT_EQ(title->Widget()->toolTip().toStdString(),
            "A new e-mail that was classified as spam\nand has not been reclassified by the user");
  EXPECT_EQ(title->Hint, u"A new e-mail that was classified as spam\r\nand has not been reclassified by the user");
}

TEST_F(ControlsTest, ScreenCursorOverridesEveryWindow) {
  Screen->Cursor = crHourGlass;
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  Screen->Cursor = crSizeNS;
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
  Screen->Cursor = crDefault;
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(ControlsTest, ScriptedUserCannotReachDisabledOrHiddenControls) {
  ScriptedUser user;
  form->Show();
  TButton* button = form->Add<TButton>();
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  button->Enabled = false;
  EXPECT_FALSE(user.Click(button));
  button->Enabled = true;
  button->Visible = false;
  EXPECT_FALSE(user.Click(button));
  button->Visible = true;
  EXPECT_TRUE(user.Click(button));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(user.Problems().size(), 2u);
  form->Hide();
}

}  // namespace
}  // namespace vcl
