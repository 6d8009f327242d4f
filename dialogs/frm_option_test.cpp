#include "dialogs/frm_option.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmOptionTest : public DialogTest {};

TEST_F(FrmOptionTest, BuiltInTextsAndTheShippedFileAgree) {
  TfrmOption f(nullptr);
  EXPECT_EQ(f.Caption, "Quorvane Settings");
  EXPECT_EQ(f.ClientWidth, 571);
  EXPECT_EQ(f.ClientHeight, 148);
  EXPECT_EQ(f.btnCancel->Caption, "Cancel");
  EXPECT_EQ(f.btnHelp->Caption, "Help");
  EXPECT_EQ(f.btnOK->Caption, "OK");
  EXPECT_EQ(f.chkWhiteList->Caption, "All emails received from contacts listed in the Address Book are Non-Spam");
  EXPECT_EQ(f.Label1->Caption, "Store new spam mail recieved into:");
  EXPECT_EQ(f.txtSpamFolderName->Hint, "Specify folder where all the spam mails will be stored");
  EXPECT_EQ(f.HelpFile, "C:\\Quorvane\\Quorvane.hlp");
  ExpectLaidOut(&f);

  InstallShippedLanguageFile(kOptionLanguageFile);
  TfrmOption shipped(nullptr);
  for (auto [a, b] : {std::pair<TControl*, TControl*>{f.btnCancel, shipped.btnCancel}, {f.btnHelp, shipped.btnHelp},
                      {f.btnOK, shipped.btnOK}, {f.chkWhiteList, shipped.chkWhiteList}, {f.Label1, shipped.Label1}})
    EXPECT_EQ(a->Caption.Get(), b->Caption.Get()) << a->Name;
  // The empty-name message comes from the shipped file as well.
  ScriptedUser user;
  user.OnModal("frmOption", [&](TForm&) {
        user.Type(shipped.txtSpamFolderName, std::string());
        user.Click(shipped.btnOK);
        user.Click(shipped.btnCancel);
      })
      .AnswerBox(IDOK);
  shipped.ShowModal();
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].text, "You haven't defined the Outlook spam folder yet.");
}

TEST_F(FrmOptionTest, OkStoresBothSettingsAndCancelNothing) {
  TfrmOption f(nullptr);
  {
    ScriptedUser user;
    user.OnModal("frmOption", [&](TForm&) {
      EXPECT_FALSE(f.chkWhiteList->Checked);
      EXPECT_EQ(f.txtSpamFolderName->Text, "Spam");
      user.Tick(f.chkWhiteList, true);
      user.Type(f.txtSpamFolderName, std::string("Typed then cancelled"));
      user.Click(f.btnCancel);
    });
    EXPECT_EQ(f.ShowModal(), mrCancel);
    EXPECT_EQ(Stored("Spam Folder Name"), "Spam");
    EXPECT_EQ(Stored("White List"), "0");
  }
  {
    // Shown again: the stored values, not what was typed before Cancel.
    ScriptedUser user;
    user.OnModal("frmOption", [&](TForm&) {
      EXPECT_FALSE(f.chkWhiteList->Checked);
      EXPECT_EQ(f.txtSpamFolderName->Text, "Spam");
      user.Tick(f.chkWhiteList, true);
      user.Type(f.txtSpamFolderName, std::string("Junk Mail"));
      user.Click(f.btnOK);
    });
    EXPECT_EQ(f.ShowModal(), mrOk);
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(Stored("Spam Folder Name"), "Junk Mail");
    EXPECT_EQ(Stored("White List"), "1");
  }
  {
    ScriptedUser user;
    user.OnModal("frmOption", [&](TForm&) { user.CloseBox(&f); });
    EXPECT_EQ(f.ShowModal(), mrCancel);
  }
}

TEST_F(FrmOptionTest, AnEmptyNameIsRefusedWithTheFocusBackInTheEdit) {
  TfrmOption f(nullptr);
  ScriptedUser user;
  user.OnModal("frmOption", [&](TForm&) {
        user.Tick(f.chkWhiteList, true);
        user.Type(f.txtSpamFolderName, std::string());
        user.Click(f.btnOK);
        EXPECT_TRUE(f.Visible);
        EXPECT_TRUE(f.txtSpamFolderName->Focused());
        user.Click(f.btnCancel);
      })
      .AnswerBox("You haven't defined the Outlook spam folder yet.", IDOK);
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].caption, "Quorvane");
  EXPECT_EQ(Stored("White List"), "0");
  EXPECT_EQ(Stored("Spam Folder Name"), "Spam");
}

TEST_F(FrmOptionTest, ANonAsciiNameReachesTheSettingsAsUtf8) {
  TfrmOption f(nullptr);
  ScriptedUser user;
  user.OnModal("frmOption", [&](TForm&) {
    user.Type(f.txtSpamFolderName, std::u16string(u"Courrier ind\u00e9sirable"));
    user.Click(f.btnOK);
  });
  f.ShowModal();
  EXPECT_EQ(Stored("Spam Folder Name"), "Courrier ind\xC3\xA9sirable");
  EXPECT_EQ(win::Utf8ToUtf16(g_RegFunc->GetSpamFolderName()), u"Courrier ind\u00e9sirable");
}

TEST_F(FrmOptionTest, ALongLabelMovesTheEditAndWidensTheWindow) {
  TfrmOption probe(nullptr);
  // A caption that ends about 30 pixels past the edit's left edge (207).
  std::string text = "Store";
  while (probe.Label1->Canvas->TextWidth(text + "x") + 27 <= 207 + 30) text += "x";
  probe.Label1->Caption = text;
  int labelRight = probe.Label1->Right();
  WriteLanguageFile(kOptionLanguageFile, "[Label]\nLabel1=" + text + "\n");
  {
    TfrmOption f(nullptr);
    EXPECT_EQ(f.txtSpamFolderName->Left, labelRight + 10);
    EXPECT_EQ(f.Width, 571 + kFormFrameWidth);  // still inside the window
    ExpectLaidOut(&f);
  }
  // Long enough to push the edit past the window: the window grows to its edge + 10.
  WriteLanguageFile(kOptionLanguageFile, "[Label]\nLabel1=" + text + text + "\n");
  TfrmOption f(nullptr);
  EXPECT_EQ(f.Width, f.txtSpamFolderName->Right() + 10);
  EXPECT_GT(f.Width, 571 + kFormFrameWidth);
  ExpectLaidOut(&f);
  EXPECT_NE(win::DebugOutputText().find("TfrmOption::FormCanResize\n"), std::string::npos);
}

TEST_F(FrmOptionTest, HelpOpensContext7) {
  TfrmOption f(nullptr);
  ScriptedUser user;
  user.OnModal("frmOption", [&](TForm&) {
    user.Click(f.btnHelp);
    user.Click(f.btnCancel);
  });
  f.ShowModal();
  EXPECT_EQ(HelpRequestsFor(7), 1);
}

}  // namespace
