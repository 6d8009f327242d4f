#include "dialogs/frm_confirm_dlg.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmConfirmDlgTest : public DialogTest {};

TEST_F(FrmConfirmDlgTest, OnlyYesAsksToAbort) {
  struct Case {
    const char* name;
    std::function<void(ScriptedUser&, TfrmConfirmDlg&)> act;
    bool abort;
  };
  const Case cases[] = {
      {"yes", [](ScriptedUser& u, TfrmConfirmDlg& f) { u.Click(f.btnYes); }, true},
      {"no", [](ScriptedUser& u, TfrmConfirmDlg& f) { u.Click(f.btnNo); }, false},
      {"close box", [](ScriptedUser& u, TfrmConfirmDlg& f) { u.CloseBox(&f); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TfrmConfirmDlg f(nullptr);
    EXPECT_FALSE(f.AbortTraining());
    ScriptedUser user;
    user.OnModal("frmConfirmDlg", [&](TForm&) { c.act(user, f); });
    f.ShowModal();
    EXPECT_EQ(f.AbortTraining(), c.abort);
    EXPECT_TRUE(user.Problems().empty());
  }
}

TEST_F(FrmConfirmDlgTest, TextsComeFromTheFileWithDefaultsForMissingKeys) {
  {
    TfrmConfirmDlg f(nullptr);
    EXPECT_EQ(f.Label1->Caption, "Would you like to abort training now?");
    EXPECT_EQ(f.btnYes->Caption, "Yes");
    EXPECT_EQ(f.btnNo->Caption, "No");
    EXPECT_NE(win::DebugOutputText().find("\t\t\tFrom Confirm dialog\n\t\t\tFrom Confirm dialog\nC:\\Quorvane\\Lang\\ConfirmDlg.cfg"),
              std::string::npos);
  }
  WriteLanguageFile(kConfirmLanguageFile, "[Label]\nLabel1=Abbrechen?\n[Button]\nYes_Button=Ja\n");
  TfrmConfirmDlg f(nullptr);
  EXPECT_EQ(f.Label1->Caption, "Abbrechen?");
  EXPECT_EQ(f.btnYes->Caption, "Ja");
  EXPECT_EQ(f.btnNo->Caption, "No");
}

TEST_F(FrmConfirmDlgTest, AWideQuestionGetsTheSameMarginOnBothSides) {
  TfrmConfirmDlg f(nullptr);
  const int designWidth = f.Width;
  // Find a question about 300 pixels wide.
  std::string text;
  while (f.Label1->Canvas->TextWidth(text + "abort ") <= 300) text += "abort ";
  f.Label1->Caption = text;
  f.FitWidth();
  EXPECT_GT(f.Width, designWidth);
  EXPECT_EQ(f.Width, f.Label1->Right() + 34);
  ExpectLaidOut(&f);
  // It never narrows.
  f.Label1->Caption = "?";
  int before = f.Width;
  f.FitWidth();
  EXPECT_EQ(f.Width, before);
}

}  // namespace
