#include "dialogs/frm_about.h"

#include <gtest/gtest.h>

#include <set>

#include "dialogs/dialog_test_support.h"
#include "platform/vcl/scripted_user.h"

namespace {

using namespace vcl;

class FrmAboutTest : public DialogTest {};

TEST_F(FrmAboutTest, TheBoxAndItsText) {
  TfrmAbout f(nullptr);
  EXPECT_EQ(f.Caption, "About Quorvane");
  EXPECT_EQ(f.ClientWidth, 266);
  EXPECT_EQ(f.ClientHeight, 112);
  EXPECT_EQ(TfrmAbout::AboutText("1.2.3"), "Quorvane spam filter, version 1.2.3");
  EXPECT_EQ(TfrmAbout::AboutText(""), "Quorvane spam filter, version ");
  // The version part holds at most 15 characters.
  EXPECT_EQ(TfrmAbout::AboutText("1234567890ABCDEFGHIJ"), "Quorvane spam filter, version 1234567890ABCDE");
  f.lblAbout->Caption = TfrmAbout::AboutText("1.2.3");
  ExpectLaidOut(&f);
}

TEST_F(FrmAboutTest, TheAboutCommandShowsTheStoredVersionAtEveryShowing) {
  TfrmAbout f(nullptr);
  for (const char* version : {"2.1.0", "2.2.0"}) {
    TRegFunc::WriteRegString(kProductKey, "Version", version);
    vcl::ScriptedUser user;
    user.OnModal("frmAbout", [&](TForm&) {
      EXPECT_EQ(f.lblAbout->Caption.Utf8(), std::string("Quorvane spam filter, version ") + version);
      user.CloseBox(&f);
    });
    f.ShowAbout();
    EXPECT_TRUE(user.Problems().empty());
    EXPECT_EQ(user.PendingSteps(), 0u);
  }
}

TEST_F(FrmAboutTest, SeventeenFacesEachFollowedByItsMaskButTheAlertSquare) {
  TfrmAbout f(nullptr);
  ASSERT_EQ(f.ImageList1->Count(), kButtonFaceCount);
  EXPECT_EQ(f.ImageList1->Width, 16);
  std::set<std::vector<TColor>> distinct;
  for (int i = 0; i < kButtonFaceCount; ++i) {
    SCOPED_TRACE(i);
    TBitmap b;
    ASSERT_TRUE(f.ImageList1->GetBitmap(i, &b));
    EXPECT_EQ(b.Width, 16);
    EXPECT_EQ(b.Height, 16);
    std::vector<TColor> pixels;
    int black = 0, white = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        TColor p = b.Canvas->GetPixel(x, y) & 0xFFFFFF;
        pixels.push_back(p);
        black += p == clBlack;
        white += p == clWhite;
      }
    bool isMask = (i % 2 == 1 && i < 14) || i == 16;
    if (isMask) {
      // Only black and white, and black exactly where the picture before it is not background.
      EXPECT_EQ(black + white, 256);
      EXPECT_GT(black, 0);
      EXPECT_GT(white, 0);
      TBitmap picture;
      f.ImageList1->GetBitmap(i - 1, &picture);
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
          if ((b.Canvas->GetPixel(x, y) & 0xFFFFFF) == clWhite) {
            EXPECT_EQ(picture.Canvas->GetPixel(x, y) & 0xFFFFFF, clWhite);
          }
    } else {
      EXPECT_LT(white, 256) << "a blank face";
      distinct.insert(pixels);
    }
  }
  EXPECT_EQ(distinct.size(), 9u);  // nine different pictures
}

}  // namespace
