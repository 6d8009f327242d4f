#include "dialogs/frm_message.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/caption_fit.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmMessageTest : public DialogTest {};

TEST_F(FrmMessageTest, WithoutALanguageFileEveryTextIsTheEnglishDefault) {
  TfrmMessage f(nullptr);
  EXPECT_EQ(f.Caption, "Quorvane");
  EXPECT_EQ(f.ClientWidth, 506);
  EXPECT_EQ(f.ClientHeight, 97);
  EXPECT_EQ(f.Label1->Caption, "Quorvane will remain deactivated until training has been run.");
  EXPECT_EQ(f.btnOK->Caption, "Yes,I will train Quorvane later");
  EXPECT_EQ(f.btnNo->Caption, "No, I would like to train Quorvane now");
  EXPECT_EQ(f.btnOK->Hint, "Yes,I will train Quorvane later");
  EXPECT_EQ(f.btnNo->Hint, "No, I would like to train Quorvane now");
  EXPECT_EQ(f.Label1->Width, 460);
  ExpectLaidOut(&f);
}

TEST_F(FrmMessageTest, TheShippedFileHoldsTheBuiltInTexts) {
  TfrmMessage builtIn(nullptr);
  InstallShippedLanguageFile(kMessageLanguageFile);
  TfrmMessage shipped(nullptr);
  EXPECT_EQ(shipped.Label1->Caption.Get(), builtIn.Label1->Caption.Get());
  EXPECT_EQ(shipped.btnOK->Caption.Get(), builtIn.btnOK->Caption.Get());
  EXPECT_EQ(shipped.btnNo->Caption.Get(), builtIn.btnNo->Caption.Get());
  EXPECT_EQ(shipped.btnOK->Hint.Get(), builtIn.btnOK->Hint.Get());
  EXPECT_EQ(shipped.btnNo->Hint.Get(), builtIn.btnNo->Hint.Get());
}

TEST_F(FrmMessageTest, EachWayOfClosingGivesItsAnswer) {
  struct Case {
    const char* name;
    std::function<void(ScriptedUser&, TfrmMessage&)> act;
    BYTE trainNow;
  };
  const Case cases[] = {
      {"train later", [](ScriptedUser& u, TfrmMessage& f) { u.Click(f.btnOK); }, 0},
      {"train now", [](ScriptedUser& u, TfrmMessage& f) { u.Click(f.btnNo); }, 1},
      {"close box", [](ScriptedUser& u, TfrmMessage& f) { u.CloseBox(&f); }, 0},
  };
  TfrmMessage f(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedUser user;
    // A train-now answer before must not stick to the next showing.
    user.OnModal("frmMessage", [&](TForm&) {
      EXPECT_EQ(f.TrainNow(), 0);
      c.act(user, f);
    });
    f.ShowModal();
    EXPECT_EQ(f.TrainNow(), c.trainNow);
    EXPECT_TRUE(user.Problems().empty());
  }
  EXPECT_NE(win::DebugOutputText().find("TfrmMessage::btnNoClick\n"), std::string::npos);
  EXPECT_NE(win::DebugOutputText().find("TfrmMessage::btnOKClick\n"), std::string::npos);
}

TEST_F(FrmMessageTest, ALongQuestionWidensTheWindowOrPushesTheButtonsDown) {
  // One unbreakable word wider than the window, then a long sentence that wraps.
  WriteLanguageFile(kMessageLanguageFile,
                    "[Label]\nLabel1=" + std::string(120, 'W') + "\n[Button]\nOK_Button=Later\n");
  {
    TfrmMessage f(nullptr);
    EXPECT_EQ(f.btnOK->Caption, "Later");
    EXPECT_EQ(f.btnNo->Caption, "No, I would like to train Quorvane now");
    if (f.Label1->Right() > 506 + kFormFrameWidth) {
      EXPECT_EQ(f.Width, f.Label1->Right() + 10);
    }
    EXPECT_GE(f.btnOK->Top, f.Label1->Bottom());
  }
  std::string sentence;
  for (int i = 0; i < 30; ++i) sentence += "Quorvane bleibt ausgeschaltet ";
  WriteLanguageFile(kMessageLanguageFile, "[Label]\nLabel1=" + sentence + "\n");
  TfrmMessage f(nullptr);
  EXPECT_EQ(f.Label1->Width, 460);  // word wrap keeps the design width
  EXPECT_EQ(f.Width, 506 + kFormFrameWidth);
  EXPECT_GT(f.Label1->Height, 40);
  ExpectLaidOut(&f);
}

// Both answers are read whole, also when a translation makes them longer
// than the window: the buttons grow and the window with them.
TEST_F(FrmMessageTest, BothAnswersShowTheirWholeCaptions) {
  {
    TfrmMessage f(nullptr);
    EXPECT_EQ(vcl::CutTexts(f), std::vector<std::string>());
    EXPECT_EQ(f.ClientWidth, 506);
    EXPECT_LT(f.btnOK->Right(), f.btnNo->Left);
    ExpectLaidOut(&f);
  }
  WriteLanguageFile(kMessageLanguageFile,
                    "[Button]\nOK_Button=Ja, ich werde Quorvane sp\xC3\xA4ter einmal in aller Ruhe trainieren\n"
                    "NO_Button=Nein, ich m\xC3\xB6" "chte Quorvane jetzt sofort trainieren lassen\n");
  TfrmMessage f(nullptr);
  EXPECT_EQ(vcl::CutTexts(f), std::vector<std::string>());
  EXPECT_GT(f.ClientWidth, 506);
  EXPECT_LT(f.btnOK->Right(), f.btnNo->Left);
  ExpectLaidOut(&f);
}

}  // namespace
