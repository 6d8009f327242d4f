#include "dialogs/frm_settings2.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "dialogs/frm_message.h"
#include "dialogs/training_request.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmSettings2Test : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dialogs::SetTrainingRequestHandler([this] {
      ++requests_;
      return 0;
    });
  }
  void TearDown() override {
    dialogs::SetTrainingRequestHandler(nullptr);
    DialogTest::TearDown();
  }
  static TfrmMessage& Question(TForm& f) { return dynamic_cast<TfrmMessage&>(f); }
  int requests_ = 0;
};

TEST_F(FrmSettings2Test, AnEmptyFolderNameIsRefusedAndNothingIsWritten) {
  TfrmSettings2 settings(nullptr);
  ScriptedUser user;
  user.OnModal("frmSettings2", [&](TForm&) {
        user.Tick(settings.chkWhiteList, true);
        user.Type(settings.txtSpamFolderName, std::string(""));
        user.Click(settings.btnOK);
        EXPECT_TRUE(settings.Visible);
        EXPECT_TRUE(settings.txtSpamFolderName->Focused());
        user.CloseBox(&settings);
      })
      .AnswerBox("Sorry you have not specify the Outlook folder for spam yet!!", IDOK)
      .OnModal("frmMessage", [&](TForm& f) { user.Click(Question(f).btnOK); });
  EXPECT_EQ(settings.ShowModal(), mrOk);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].caption, "Quorvane");
  EXPECT_EQ(requests_, 0);
  EXPECT_EQ(Stored("White List"), "0");
  EXPECT_EQ(Stored("Spam Folder Name"), "Spam");
}

TEST_F(FrmSettings2Test, ClosingTheSettingsAsksAndTrainNowKeepsThemOpen) {
  TfrmSettings2 settings(nullptr);
  ScriptedUser user;
  user.OnModal("frmSettings2", [&](TForm&) {
        user.CloseBox(&settings);
        EXPECT_TRUE(settings.Visible);  // train now: the window stays
        user.CloseBox(&settings);
      })
      .OnModal("frmMessage", [&](TForm& f) { user.Click(Question(f).btnNo); })
      .OnModal("frmMessage", [&](TForm& f) { user.Click(Question(f).btnOK); });
  EXPECT_EQ(settings.ShowModal(), mrOk);
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  EXPECT_EQ(user.PendingSteps(), 0u);
  EXPECT_FALSE(settings.Proceeded());
  EXPECT_EQ(requests_, 0);
}

TEST_F(FrmSettings2Test, ANonAsciiFolderNameIsStoredAsTypedInOneEncoding) {
  TfrmSettings2 settings(nullptr);
  ScriptedUser user;
  user.OnModal("frmSettings2", [&](TForm&) {
    user.Type(settings.txtSpamFolderName, std::u16string(u"Unerw\u00fcnscht \u5783\u573e"));
    user.Click(settings.btnOK);
  });
  settings.ShowModal();
  EXPECT_EQ(g_RegFunc->GetSpamFolderName(), "Unerw\xC3\xBCnscht \xE5\x9E\x83\xE5\x9C\xBE");
  EXPECT_EQ(Stored("Spam Folder Name"), g_RegFunc->GetSpamFolderName());
  // Shown again, it reads back as it was typed.
  TfrmSettings2 again(nullptr);
  ScriptedUser user2;
  user2.OnModal("frmSettings2", [&](TForm&) {
    EXPECT_EQ(again.txtSpamFolderName->Text.Get(), u"Unerw\u00fcnscht \u5783\u573e");
    user2.Click(again.btnOK);
  });
  again.ShowModal();
}

}  // namespace
