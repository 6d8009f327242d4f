#include "dialogs/frm_disable_msg.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmDisableMsgTest : public DialogTest {
 protected:
  // What a row needs with the window's design margins (measured with the design texts).
  static int Need(const TfrmDisableMsg& f, const TControl* label, int designLabelWidth, int designWidth) {
    int rightMargin = designWidth - (label->Left + designLabelWidth);
    return f.Image1->Left + f.Image1->Width + (label->Left - f.Image1->Right()) + label->Width + rightMargin;
  }
};

TEST_F(FrmDisableMsgTest, KeyLabel2FeedsTheUpperLineAndLabel1TheLower) {
  TfrmDisableMsg f(nullptr);
  EXPECT_EQ(f.Caption, "Quorvane");
  // The language-file reader trims the default's trailing blank, as the system's reader does.
  EXPECT_EQ(f.lblMsg->Caption.Utf8(), "Quorvane will be disabled until you have collected these.");
  EXPECT_EQ(f.Label1->Caption, "You still have less than 100 non-spam emails in your folders.");
  EXPECT_EQ(f.Button1->Caption, "OK");
  EXPECT_EQ(f.Button2->Caption, "Help");
  EXPECT_LT(f.lblMsg->Top, f.Label1->Top);
  EXPECT_EQ(f.Image1->Picture->Width, 225);
  ExpectLaidOut(&f);
}

TEST_F(FrmDisableMsgTest, TheWindowIsAsWideAsTheWiderRowNeeds) {
  TfrmDisableMsg design(nullptr);
  const int designWidth = 602 + kFormFrameWidth;
  // The right margin each row had with the design texts.
  TfrmDisableMsg probe(nullptr);
  probe.lblMsg->Caption = "Quorvane will be disabled until you have";
  const int upperDesign = probe.lblMsg->Width;
  probe.Label1->Caption = "You still have less than 100 non-spam emails.";
  const int lowerDesign = probe.Label1->Width;

  int wider = std::max(Need(design, design.lblMsg, upperDesign, designWidth),
                       Need(design, design.Label1, lowerDesign, designWidth));
  EXPECT_EQ(design.Width, wider);

  // A lower line twice as wide widens the window by its extra width.
  std::string doubled = "You still have less than 100 non-spam emails in your folders. "
                        "You still have less than 100 non-spam emails in your folders.";
  WriteLanguageFile(kDisableMsgLanguageFile, "[Label]\nLabel1=" + doubled + "\n");
  TfrmDisableMsg wide(nullptr);
  EXPECT_EQ(wide.Label1->Caption, doubled);
  EXPECT_EQ(wide.Width, Need(wide, wide.Label1, lowerDesign, designWidth));
  EXPECT_GT(wide.Width, design.Width);
  ExpectLaidOut(&wide);

  // Short texts narrow it, but the buttons are never cut off.
  WriteLanguageFile(kDisableMsgLanguageFile, "[Label]\nLabel1=Few mails.\nLabel2=Off.\n");
  TfrmDisableMsg narrow(nullptr);
  EXPECT_LT(narrow.Width, design.Width);
  ExpectLaidOut(&narrow);
}

TEST_F(FrmDisableMsgTest, OkClosesAndHelpOpensContext8) {
  TfrmDisableMsg f(nullptr);
  ScriptedUser user;
  user.OnModal("frmDisableMsg", [&](TForm&) {
    user.Click(f.Button2);
    user.Click(f.Button1);
  });
  f.ShowModal();
  EXPECT_TRUE(user.Problems().empty());
  ASSERT_EQ(HelpRequestsFor(8), 1);
  EXPECT_EQ(win::RecordedHelpRequests()[0].file, "C:\\Quorvane\\Quorvane.hlp");
}

}  // namespace
