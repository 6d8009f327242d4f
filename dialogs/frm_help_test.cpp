#include "dialogs/frm_help.h"

#include <gtest/gtest.h>

#include "dialogs/dialog_test_support.h"
#include "dialogs/graph_link.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmHelpTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    dialogs::SetOpenGraphHandler([this] { ++graphOpened_; });
  }
  void TearDown() override {
    dialogs::SetOpenGraphHandler(nullptr);
    DialogTest::TearDown();
  }
  int graphOpened_ = 0;
};

TEST_F(FrmHelpTest, FixedTextsAndLayout) {
  TfrmHelp f(nullptr);
  EXPECT_EQ(f.Caption, "Quorvane Classification Review Tip");
  EXPECT_EQ(f.ClientWidth, 589);
  EXPECT_EQ(f.ClientHeight, 652);
  EXPECT_EQ(f.Label5->Caption, "1.  Click on a square to highlight the e-mail.");
  EXPECT_EQ(f.chkHelp->Caption, "Do not show this tip again.");
  EXPECT_EQ(f.btnContinue->Caption, "Continue >>");
  EXPECT_FALSE(f.chkHelp->Checked);
  EXPECT_EQ(f.Image1->Picture->Width, 573);
  ExpectLaidOut(&f);
}

TEST_F(FrmHelpTest, ContinueOpensTheGraphAndTheBoxDecidesTheSetting) {
  TfrmHelp f(nullptr);
  ScriptedUser user;
  // Continue with the box clear: the graph opens, the tip closes, the setting stays 1.
  f.Show();
  user.Click(f.btnContinue);
  EXPECT_EQ(graphOpened_, 1);
  EXPECT_FALSE(f.Visible);
  EXPECT_EQ(Stored("Reclassificastion Help"), "1");
  // Ticked, then closed with the close box: 0, no graph.
  f.Show();
  user.Tick(f.chkHelp, true);
  user.CloseBox(&f);
  EXPECT_EQ(graphOpened_, 1);
  EXPECT_EQ(Stored("Reclassificastion Help"), "0");
  EXPECT_EQ(g_RegFunc->m_ReclassHelp, 0);
  // The same window shown again keeps the tick; clearing it sets the setting back.
  f.Show();
  EXPECT_TRUE(f.chkHelp->Checked);
  user.Tick(f.chkHelp, false);
  user.CloseBox(&f);
  EXPECT_EQ(Stored("Reclassificastion Help"), "1");
  EXPECT_TRUE(user.Problems().empty());
}

TEST_F(FrmHelpTest, HelpOpensContext11) {
  TfrmHelp f(nullptr);
  f.Show();
  ScriptedUser user;
  user.Click(f.btnHelp);
  EXPECT_EQ(HelpRequestsFor(11), 1);
  f.Close();
}

}  // namespace
