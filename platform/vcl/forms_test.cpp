#include "platform/vcl/forms.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/scripted_user.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/message_box.h"

namespace vcl {
namespace {

std::string ArtifactPath(const std::string& name) {
  const char* dir = std::getenv("QV_ARTIFACT_DIR");
  std::filesystem::path base = dir ? dir : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(base);
  return (base / name).string();
}

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TApplication::Ensure();
    win::ClearRecordedMessageBoxes();
    Screen->SetWorkAreaRect(Rect(0, 0, 1280, 984));
  }
  void TearDown() override { Screen->SetWorkAreaRect(TRect{}); }
};

// A small question window: OK, Cancel and a check box.
class TQuestion : public TForm {
 public:
  TQuestion() {
    Name = "frmQuestion";
    Caption = u"Quorvane";
    BorderStyle = bsSingle;
    ClientWidth = 243;
    ClientHeight = 116;
    chkAgain = Add<TCheckBox>();
    chkAgain->SetBounds(8, 8, 200, 17);
    chkAgain->Caption = u"Ask again";
    btnYes = Add<TButton>();
    btnYes->SetBounds(19, 63, 89, 25);
    btnYes->Caption = u"Yes";
    btnYes->OnClick = [this](TObject*) { ModalResult = mrYes; };
    btnNo = Add<TButton>();
    btnNo->SetBounds(143, 63, 89, 25);
    btnNo->Caption = u"No";
    btnNo->ModalResult = mrNo;
    OnShow = [this](TObject*) { ++shows; };
    OnClose = [this](TObject*, TCloseAction& action) {
      ++closes;
      if (refuseNextClose) {
        refuseNextClose = false;
        action = caNone;
      }
    };
  }
  TCheckBox* chkAgain;
  TButton* btnYes;
  TButton* btnNo;
  int shows = 0;
  int closes = 0;
  bool refuseNextClose = false;
};

TEST_F(FormsTest, OuterAndClientSizesDifferByTheFrame) {
  TQuestion f;
  EXPECT_EQ(f.ClientWidth, 243);
  EXPECT_EQ(f.Width, 243 + kFormFrameWidth);
  EXPECT_EQ(f.Height, 116 + kFormFrameHeight);
  EXPECT_EQ(f.Widget()->size(), QSize(243, 116));
  f.BorderStyle = bsNone;
  EXPECT_EQ(f.ClientWidth, f.Width);
}

TEST_F(FormsTest, ConstraintsAndOnCanResizeLimitTheSize) {
  TForm f;
  f.Constraints.MinWidth = 457;
  f.Constraints.MinHeight = 450;
  f.SetBounds(0, 0, 300, 300);
  EXPECT_EQ(f.Width, 457);
  EXPECT_EQ(f.Height, 450);
  bool allow = false;
  f.OnCanResize = [&](TObject*, int&, int&, bool& resize) { resize = allow; };
  f.Width = 600;
  EXPECT_EQ(f.Width, 457);
  allow = true;
  f.Width = 600;
  EXPECT_EQ(f.Width, 600);
}

TEST_F(FormsTest, OnResizeCanSnapBackToAMinimum) {
  TForm f;
  f.SetBounds(0, 0, 933, 784);
  int resizes = 0;
  f.OnResize = [&](TObject*) {
    ++resizes;
    if (f.Height < 487) f.Height = 487;
    if (f.Width < 586) f.Width = 586;
  };
  f.SetBounds(0, 0, 500, 300);
  EXPECT_EQ(f.Width, 586);
  EXPECT_EQ(f.Height, 487);
  EXPECT_GE(resizes, 1);
  // A resize by the window system (the user dragging the frame) goes the same way.
  f.Show();
  f.Widget()->resize(300, 200);
  EXPECT_EQ(f.Width, 586);
  EXPECT_EQ(f.Height, 487);
  EXPECT_EQ(f.Widget()->size(), QSize(586 - kFormFrameWidth, 487 - kFormFrameHeight));
  f.Hide();
}

TEST_F(FormsTest, ScreenCentredFormIsPlacedWhenShown) {
  TForm f;
  f.Position = poScreenCenter;
  f.SetBounds(0, 0, 280, 184);
  f.Show();
  EXPECT_EQ(f.Left, (1280 - 280) / 2);
  EXPECT_EQ(f.Top, (984 - 184) / 2);
  f.Hide();
}

TEST_F(FormsTest, ShowFiresOnShowOnceAndCloseAsksOnClose) {
  TQuestion f;
  f.Show();
  f.Show();
  EXPECT_EQ(f.shows, 1);
  EXPECT_TRUE(f.Visible);
  EXPECT_TRUE(f.Widget()->isVisible());
  f.refuseNextClose = true;
  f.Close();
  EXPECT_TRUE(f.Visible);
  f.Widget()->close();  // the close box
  EXPECT_EQ(f.closes, 2);
  EXPECT_FALSE(f.Visible);
  EXPECT_FALSE(f.Widget()->isVisible());
}

TEST_F(FormsTest, CloseQueryCanRefuse) {
  TQuestion f;
  f.Show();
  f.OnCloseQuery = [](TObject*, bool& can) { can = false; };
  f.Close();
  EXPECT_TRUE(f.Visible);
  EXPECT_EQ(f.closes, 0);
  f.OnCloseQuery = nullptr;
  f.Close();
  EXPECT_FALSE(f.Visible);
}

TEST_F(FormsTest, ShowModalReturnsTheResultTheUserChose) {
  struct Case {
    const char* what;
    std::function<void(ScriptedUser&, TQuestion&)> act;
    TModalResult result;
  };
  const Case cases[] = {
      {"button with its own result", [](ScriptedUser& u, TQuestion& f) { u.Click(f.btnNo); }, mrNo},
      {"handler setting the result", [](ScriptedUser& u, TQuestion& f) { u.Click(f.btnYes); }, mrYes},
      {"close box", [](ScriptedUser& u, TQuestion& f) { u.CloseBox(&f); }, mrCancel},
  };
  for (const Case& c : cases) {
    TQuestion f;
    ScriptedUser user;
    user.OnModal("frmQuestion", [&](TForm& form) {
      EXPECT_EQ(&form, &f);
      EXPECT_TRUE(f.Visible);
      EXPECT_TRUE(f.Modal());
      c.act(user, f);
    });
    EXPECT_EQ(f.ShowModal(), c.result) << c.what;
    EXPECT_FALSE(f.Visible) << c.what;
    EXPECT_FALSE(f.Modal());
    EXPECT_EQ(f.shows, 1);
    EXPECT_EQ(f.closes, 1) << c.what;
    EXPECT_TRUE(user.Problems().empty()) << c.what;
  }
}

TEST_F(FormsTest, RefusedCloseKeepsTheModalLoopRunning) {
  TQuestion f;
  f.refuseNextClose = true;
  ScriptedUser user;
  user.OnModal([&](TForm&) {
    user.CloseBox(&f);
    EXPECT_TRUE(f.Visible);            // refused: still open
    EXPECT_EQ(f.ModalResult, mrNone);  // and the result taken back
    user.Tick(f.chkAgain, true);
    user.Click(f.btnYes);
  });
  EXPECT_EQ(f.ShowModal(), mrYes);
  EXPECT_TRUE(f.chkAgain->Checked);
  EXPECT_EQ(f.closes, 2);
}

TEST_F(FormsTest, NestedModalFormsAndBoxesFollowTheScript) {
  TQuestion outer;
  TButton* ask = outer.Add<TButton>();
  ask->Caption = u"Ask";
  int innerResult = 0, boxAnswer = 0;
  ask->OnClick = [&](TObject*) {
    TQuestion inner;
    inner.Name = "frmInner";
    innerResult = inner.ShowModal();
    boxAnswer = MessageBoxW(nullptr, u"Abort training?", u"Quorvane", MB_YESNO);
  };
  ScriptedUser user;
  user.OnModal("frmQuestion", [&](TForm&) {
        user.Click(ask);
        user.Click(outer.btnNo);
      })
      .OnModal("frmInner", [&](TForm& f) { user.Click(static_cast<TQuestion&>(f).btnYes); })
      .AnswerBox("Abort", IDNO);
  EXPECT_EQ(outer.ShowModal(), mrNo);
  EXPECT_EQ(innerResult, mrYes);
  EXPECT_EQ(boxAnswer, IDNO);
  EXPECT_EQ(user.PendingSteps(), 0u);
  EXPECT_TRUE(user.Problems().empty());
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Quorvane");
}

TEST_F(FormsTest, TheScriptedUserTypesAndScrolls) {
  TQuestion f;
  TEdit* name = f.Add<TEdit>();
  TScrollBar* bar = f.Add<TScrollBar>();
  bar->SetParams(1000, 100, 1000);
  std::vector<int> scrolledTo;
  bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
    if (code != scEndScroll) scrolledTo.push_back(pos);
  };
  int changes = 0;
  name->OnChange = [&](TObject*) { ++changes; };
  name->Text = u"Spam";
  ScriptedUser user;
  user.OnModal([&](TForm&) {
    user.Type(name, "Junk mail");
    user.Scroll(bar, 150);
    user.Click(f.btnYes);
  });
  EXPECT_EQ(f.ShowModal(), mrYes);
  EXPECT_TRUE(name->Text == "Junk mail");
  EXPECT_EQ(f.ActiveControl, name);
  EXPECT_EQ(changes, 2);  // the program's text, then the typed one
  EXPECT_EQ(scrolledTo, std::vector<int>{150});
  EXPECT_EQ(bar->Position, 150);
}

TEST_F(FormsTest, WhatTheScriptDidNotPlanIsNotedAndCancelled) {
  ScriptedUser user;
  user.OnModal("frmSomethingElse", [](TForm&) {});
  TQuestion f;
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_EQ(MessageBoxA(nullptr, "Unable to create thread...!!!!", "PreTraining...", MB_OKCANCEL | MB_DEFBUTTON2),
            IDCANCEL);
  ASSERT_EQ(user.Problems().size(), 2u);
  EXPECT_NE(user.Problems()[0].find("frmQuestion"), std::string::npos);
  EXPECT_NE(user.Problems()[1].find("Unable to create thread"), std::string::npos);
  EXPECT_EQ(user.PendingSteps(), 1u);
}

TEST_F(FormsTest, ActionThatLeavesTheFormOpenCancelsIt) {
  ScriptedUser user;
  user.OnModal([](TForm&) {});
  TQuestion f;
  EXPECT_EQ(f.ShowModal(), mrCancel);
  EXPECT_EQ(user.Problems().size(), 1u);
  EXPECT_FALSE(f.Visible);
}

TEST_F(FormsTest, WithoutAScriptOffscreenBoxesTakeTheirDefault) {
  EXPECT_EQ(MessageBoxA(nullptr, "Continue?", "Quorvane", MB_YESNO | MB_DEFBUTTON2), IDNO);
  TQuestion f;
  EXPECT_EQ(f.ShowModal(), mrCancel);
}

TEST_F(FormsTest, AVisibleFormCannotBecomeModal) {
  TQuestion f;
  f.Show();
  EXPECT_THROW(f.ShowModal(), std::logic_error);
  f.Hide();
}

TEST_F(FormsTest, EditFocusIsRememberedByTheForm) {
  TForm f;
  TEdit* edit = f.Add<TEdit>();
  f.Show();
  edit->SetFocus();
  EXPECT_EQ(f.ActiveControl, edit);
  f.Hide();
}

TEST_F(FormsTest, EnterAndEscapeClickTheDefaultAndCancelButtons) {
  for (int key : {VK_RETURN, VK_ESCAPE}) {
    TQuestion f;
    f.btnYes->Default = true;
    f.btnNo->Cancel = true;
    ScriptedUser user;
    user.OnModal([&](TForm&) { user.PressKey(f.chkAgain, key); });
    EXPECT_EQ(f.ShowModal(), key == VK_RETURN ? mrYes : mrNo);
    EXPECT_TRUE(user.Problems().empty());
  }
}

TEST_F(FormsTest, F1AsksForTheHelpOfTheFocusedControl) {
  std::vector<std::pair<std::string, int>> asked;
  Application->OnHelp = [&](const std::string& file, int context) { asked.emplace_back(file, context); };
  TForm f;
  f.HelpFile = "C:\\Program Files\\Quorvane\\Quorvane.hlp";
  TScrollBar* bar = f.Add<TScrollBar>();
  bar->HelpContext = 10;
  TGroupBox* group = f.Add<TGroupBox>();
  group->HelpContext = 7;
  TEdit* edit = group->Add<TEdit>();
  TButton* plain = f.Add<TButton>();
  f.Show();
  ScriptedUser user;
  user.PressKey(bar, VK_F1);
  user.PressKey(edit, VK_F1);   // no context of its own: its group's
  user.PressKey(plain, VK_F1);  // none anywhere: no help
  f.Hide();
  Application->OnHelp = nullptr;
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(f.HelpFile, 10));
  EXPECT_EQ(asked[1].second, 7);
}

TEST_F(FormsTest, MouseOnTheFormAndOnLabelsReachesTheirEvents) {
  TForm f;
  f.SetBounds(0, 0, 300, 200);
  TLabel* label = f.Add<TLabel>();
  label->SetBounds(10, 10, 0, 0);
  label->Caption = u"click me";
  std::vector<std::string> events;
  label->OnClick = [&](TObject*) { events.push_back("label click"); };
  f.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { events.push_back("form down"); };
  f.Show();
  ScriptedUser user;
  EXPECT_TRUE(user.Click(label));
  EXPECT_TRUE(user.Click(&f));
  f.Hide();
  EXPECT_EQ(events, (std::vector<std::string>{"label click", "form down"}));
}

TEST_F(FormsTest, AHiddenFormGrabsToo) {
  TQuestion f;
  QImage img = f.Widget()->grab().toImage();
  EXPECT_EQ(img.size(), QSize(243, 116));
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) colours.insert(img.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 4);  // the buttons and the check box are drawn
}

TEST_F(FormsTest, FormGrabsToANonBlankPng) {
  TQuestion f;
  f.Font->Size = 10;
  TPanel* swatch = f.Add<TPanel>();
  swatch->SetBounds(210, 8, 20, 20);
  swatch->BevelOuter = bvNone;
  swatch->Color = clMaroon;
  TLabel* label = f.Add<TLabel>();
  label->SetBounds(8, 32, 0, 0);
  label->Caption = u"Would you like to abort training now?";
  f.Show();
  std::string path = ArtifactPath("vcl_forms_question.png");
  ASSERT_TRUE(f.GrabToPng(path));
  f.Hide();
  QImage img(QString::fromStdString(path));
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(243, 116));
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); y += 2) {
    for (int x = 0; x < img.width(); x += 2) colours.insert(img.pixel(x, y));
  }
  EXPECT_GT(colours.size(), 4);
  EXPECT_EQ(QColor(img.pixel(220, 18)), QColor(128, 0, 0));
}

}  // namespace
}  // namespace vcl

namespace {

TEST(ScreenForms, ListsLiveFormsOldestFirst) {
  vcl::TApplication::Ensure();
  const int before = vcl::Screen->FormCount();
  {
    vcl::TForm a(nullptr);
    vcl::TForm b(nullptr);
    ASSERT_EQ(vcl::Screen->FormCount(), before + 2);
    EXPECT_EQ(vcl::Screen->Forms(before), &a);
    EXPECT_EQ(vcl::Screen->Forms(before + 1), &b);
    EXPECT_EQ(vcl::Screen->Forms(before + 2), nullptr);
    EXPECT_EQ(vcl::Screen->Forms(-1), nullptr);
  }
  EXPECT_EQ(vcl::Screen->FormCount(), before);
}

}  // namespace
