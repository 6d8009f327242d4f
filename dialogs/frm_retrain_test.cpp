#include "dialogs/frm_retrain.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "dialogs/frm_message.h"
#include "dialogs/frm_settings2.h"
#include "dialogs/training_request.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmRetrainTest : public DialogTest {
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
  static TfrmSettings2& Settings(TForm& f) { return dynamic_cast<TfrmSettings2&>(f); }
  static TfrmMessage& Question(TForm& f) { return dynamic_cast<TfrmMessage&>(f); }
  int requests_ = 0;
};

TEST_F(FrmRetrainTest, TextsAndPlacesOfBothWindows) {
  TfrmRetrain notice(nullptr);
  EXPECT_EQ(notice.Caption, "Quorvane");
  EXPECT_EQ(notice.Width, 613);
  EXPECT_EQ(notice.Height, 155);
  EXPECT_EQ(notice.Left, 379);
  EXPECT_EQ(notice.Label1->Caption, "You now have sufficient e-mails to train Quorvane.");
  EXPECT_EQ(notice.Label2->Caption, "Please click Next to configure your settings and proceed with training.");
  EXPECT_EQ(notice.btnNext->Caption, "Next >>");
  EXPECT_EQ(notice.btnClose->Caption, "Close");
  EXPECT_EQ(notice.btnHelp->Caption, "Help");
  ExpectLaidOut(&notice);

  TfrmSettings2 settings(nullptr);
  EXPECT_EQ(settings.Caption, "Settings");
  EXPECT_EQ(settings.Width, 580);
  EXPECT_EQ(settings.chkWhiteList->Caption,
            "All emails received from contacts listed in the Address Book are Non-Spam");
  EXPECT_EQ(settings.chkWhiteList->Hint, "Treat all e-mails received from\r\nemail addresses in contact list as non spam.");
  EXPECT_EQ(settings.Label1->Caption, "Store new spam mail recieved into:");
  EXPECT_EQ(settings.btnOK->Caption, "Next >>");
  EXPECT_EQ(settings.txtSpamFolderName->HelpContext, 9);
  ExpectLaidOut(&settings);
}

TEST_F(FrmRetrainTest, TheShippedFilesHoldTheBuiltInTexts) {
  TfrmRetrain n0(nullptr);
  TfrmSettings2 s0(nullptr);
  InstallShippedLanguageFile(kRetrainLanguageFile);
  InstallShippedLanguageFile(kSettings2LanguageFile);
  TfrmRetrain n1(nullptr);
  TfrmSettings2 s1(nullptr);
  EXPECT_EQ(n1.Label1->Caption.Get(), n0.Label1->Caption.Get());
  EXPECT_EQ(n1.Label2->Caption.Get(), n0.Label2->Caption.Get());
  EXPECT_EQ(n1.btnNext->Caption.Get(), n0.btnNext->Caption.Get());
  EXPECT_EQ(n1.btnClose->Caption.Get(), n0.btnClose->Caption.Get());
  EXPECT_EQ(n1.btnHelp->Caption.Get(), n0.btnHelp->Caption.Get());
  EXPECT_EQ(s1.chkWhiteList->Caption.Get(), s0.chkWhiteList->Caption.Get());
  EXPECT_EQ(s1.Label1->Caption.Get(), s0.Label1->Caption.Get());
  EXPECT_EQ(s1.btnOK->Caption.Get(), s0.btnOK->Caption.Get());
  EXPECT_EQ(s1.btnHelp->Caption.Get(), s0.btnHelp->Caption.Get());
}

TEST_F(FrmRetrainTest, NextSavesTheSettingsRequestsTrainingAndClosesBothWithoutAQuestion) {
  bool settingsOpenDuringRequest = false;
  dialogs::SetTrainingRequestHandler([&] {
    ++requests_;
    settingsOpenDuringRequest = ActiveModalForm() && ActiveModalForm()->Name == "frmSettings2";
    return 1;
  });
  TfrmRetrain notice(nullptr);
  ScriptedUser user;
  user.OnModal("frmRetrain", [&](TForm&) { user.Click(notice.btnNext); })
      .OnModal("frmSettings2", [&](TForm& f) {
        EXPECT_FALSE(notice.Visible);
        EXPECT_EQ(Settings(f).txtSpamFolderName->Text, "Spam");
        user.Tick(Settings(f).chkWhiteList, true);
        user.Type(Settings(f).txtSpamFolderName, std::string("Junk"));
        user.Click(Settings(f).btnOK);
      });
  notice.ShowModal();
  EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
  EXPECT_EQ(user.PendingSteps(), 0u);
  EXPECT_EQ(requests_, 1);
  EXPECT_TRUE(settingsOpenDuringRequest);
  EXPECT_TRUE(notice.Proceeded());
  EXPECT_EQ(Stored("White List"), "1");
  EXPECT_EQ(Stored("Spam Folder Name"), "Junk");
}

TEST_F(FrmRetrainTest, LeavingTheNoticeAsksWhetherToTrainNow) {
  struct Case {
    const char* name;
    bool closeBox;
    bool trainNow;
  };
  const Case cases[] = {
      {"Close, train later", false, false},
      {"close box, train later", true, false},
      {"Close, train now", false, true},
      {"close box, train now", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    requests_ = 0;
    TfrmRetrain notice(nullptr);
    ScriptedUser user;
    user.OnModal("frmRetrain", [&](TForm&) {
          if (c.closeBox) {
            user.CloseBox(&notice);
          } else {
            user.Click(notice.btnClose);
          }
        })
        .OnModal("frmMessage", [&](TForm& f) { user.Click(c.trainNow ? Question(f).btnNo : Question(f).btnOK); });
    if (c.trainNow) {
      user.OnModal("frmSettings2", [&](TForm& f) { user.Click(Settings(f).btnOK); });
    }
    notice.ShowModal();
    EXPECT_TRUE(user.Problems().empty()) << user.Problems().front();
    EXPECT_EQ(user.PendingSteps(), 0u);
    EXPECT_EQ(requests_, c.trainNow ? 1 : 0);
    EXPECT_EQ(notice.Proceeded(), c.trainNow);
  }
}

TEST_F(FrmRetrainTest, HelpButtonsOpenTheirContexts) {
  TfrmRetrain notice(nullptr);
  TfrmSettings2 settings(nullptr);
  notice.btnHelpClick(nullptr);
  settings.btnHelpClick(nullptr);
  EXPECT_EQ(HelpRequestsFor(8), 1);
  EXPECT_EQ(HelpRequestsFor(7), 1);
}

TEST_F(FrmRetrainTest, LongTranslatedTextsStayInsideTheWindows) {
  std::string longText(90, 'x');
  WriteLanguageFile(kSettings2LanguageFile, "[Label]\nLabel1=A label much wider than the design allows for\n");
  WriteLanguageFile(kRetrainLanguageFile, "[Label]\nLabel1=" + longText + "\nLabel2=" +
                                              "Bitte klicken Sie auf Weiter, um Ihre Einstellungen vorzunehmen "
                                              "und mit dem Training fortzufahren, danach geht es los.\n");
  TfrmSettings2 settings(nullptr);
  EXPECT_EQ(settings.txtSpamFolderName->Left, settings.Label1->Right() + 10);
  ExpectLaidOut(&settings);
  TfrmRetrain notice(nullptr);
  ExpectLaidOut(&notice, {{notice.Image1, notice.Label1}});
}

}  // namespace
