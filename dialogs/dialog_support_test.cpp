#include "dialogs/dialog_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>

#include "dialogs/dialog_test_support.h"
#include "dialogs/frm_about.h"
#include "dialogs/frm_confirm_dlg.h"
#include "dialogs/frm_disable_msg.h"
#include "dialogs/frm_help.h"
#include "dialogs/frm_message.h"
#include "dialogs/frm_option.h"
#include "dialogs/frm_readme.h"
#include "dialogs/frm_retrain.h"
#include "dialogs/frm_settings2.h"
#include "platform/vcl/caption_fit.h"
#include "platform/vcl/dispatcher.h"
#if QV_DIALOGS_TEST_PRE_TRAINING_WINDOW
#include "dialogs/frm_pre_training.h"
#endif
#if QV_DIALOGS_TEST_TRAINING_WINDOW
#include "dialogs/frm_training.h"
#endif

namespace {

using namespace vcl;

TEST(FormatIntegersTest, OnlyTheExpectedNumbersArePutIn) {
  struct Case {
    const char16_t* format;
    std::vector<long long> values;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"%d of %d", {3, 6}, u"3 of 6"},
      {u"Mail Items : %d", {250}, u"Mail Items : 250"},
      {u"%d %d %d", {1}, u"1 %d %d"},
      {u"%s%n%x%p%5d", {1}, u"%s%n%x%p%5d"},
      {u"100%% sure: %d", {7}, u"100% sure: 7"},
      {u"trailing %", {1}, u"trailing %"},
      {u"", {1}, u""},
      {u"-%d", {-42}, u"--42"},
  };
  for (const Case& c : cases) {
    win::WideString out;
    switch (c.values.size()) {
      case 1: out = dialogs::FormatIntegers(c.format, {c.values[0]}); break;
      default: out = dialogs::FormatIntegers(c.format, {c.values[0], c.values[1]}); break;
    }
    EXPECT_EQ(out, c.out) << win::Utf16ToUtf8(c.format);
  }
}

TEST(LeadingNumberTest, TakesTheLeadingDecimalOrZero) {
  EXPECT_EQ(dialogs::LeadingNumber(std::string("")), 0);
  EXPECT_EQ(dialogs::LeadingNumber(std::string("abc")), 0);
  EXPECT_EQ(dialogs::LeadingNumber(std::string("250x")), 250);
  EXPECT_EQ(dialogs::LeadingNumber(std::string("  -7")), -7);
  EXPECT_EQ(dialogs::LeadingNumber(std::string("99999999999")), 2147483647);
  EXPECT_EQ(dialogs::NotNegative(-3), 0);
  EXPECT_EQ(dialogs::NotNegative(3), 3);
}

TEST(ShippedLanguageFilesTest, AreUtf16LittleEndianWithAByteOrderMark) {
  for (const char* name : {kMessageLanguageFile, kDisableMsgLanguageFile, kConfirmLanguageFile, kRetrainLanguageFile,
                           kSettings2LanguageFile, kOptionLanguageFile, "PreTraining.CFG", "Training.cfg"}) {
    SCOPED_TRACE(name);
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/lang/" + name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(bytes.size() % 2, 0u);
    // Read as UTF-16 it holds its sections.
    win::WideString text;
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    EXPECT_NE(text.find(u"["), win::WideString::npos);
  }
}

// Every window with texts of its own (the readme shows only its file).
std::vector<std::unique_ptr<TForm>> EveryWindow() {
  std::vector<std::unique_ptr<TForm>> windows;
  windows.push_back(std::make_unique<TfrmMessage>(nullptr));
  windows.push_back(std::make_unique<TfrmDisableMsg>(nullptr));
  windows.push_back(std::make_unique<TfrmConfirmDlg>(nullptr));
  windows.push_back(std::make_unique<TfrmRetrain>(nullptr));
  windows.push_back(std::make_unique<TfrmSettings2>(nullptr));
  windows.push_back(std::make_unique<TfrmOption>(nullptr));
  windows.push_back(std::make_unique<TfrmHelp>(nullptr));
  auto about = std::make_unique<TfrmAbout>(nullptr);
  about->lblAbout->Caption = TfrmAbout::AboutText("1.0.3");
  windows.push_back(std::move(about));
#if QV_DIALOGS_TEST_PRE_TRAINING_WINDOW
  windows.push_back(std::make_unique<TfrmPreTraining>(nullptr));
#endif
#if QV_DIALOGS_TEST_TRAINING_WINDOW
  windows.push_back(std::make_unique<TfrmTraining>(nullptr));
#endif
  return windows;
}

class DialogPicturesTest : public DialogTest {};

// Every window rendered under the offscreen platform: not blank, and every
// visible label inside the picture.
TEST_F(DialogPicturesTest, EachWindowGrabsToAPictureWithItsLabelsInside) {
  std::vector<std::unique_ptr<TForm>> windows = EveryWindow();
  for (auto& w : windows) {
    SCOPED_TRACE(w->Name);
    std::string path = ArtifactPath(w->Name + ".png");
    std::filesystem::remove(path);
    ASSERT_TRUE(w->GrabToPng(path));
    TBitmap picture;
    ASSERT_TRUE(picture.LoadFromFile(path));
    EXPECT_GE(picture.Width, w->ClientWidth);
    EXPECT_GE(picture.Height, w->ClientHeight);
    std::set<TColor> colours;
    for (int y = 0; y < picture.Height; y += 3)
      for (int x = 0; x < picture.Width; x += 3) colours.insert(picture.Canvas->GetPixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "a blank picture";
    // Labels, in the form's client coordinates.
    std::vector<std::pair<TControl*, TPoint>> todo = {{w.get(), TPoint{0, 0}}};
    int labels = 0;
    while (!todo.empty()) {
      auto [parent, at] = todo.back();
      todo.pop_back();
      auto* p = dynamic_cast<TWinControl*>(parent);
      if (!p) continue;
      for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (!c->Visible) continue;
        TPoint origin{at.X + (parent == w.get() ? 0 : parent->Left), at.Y + (parent == w.get() ? 0 : parent->Top)};
        if (dynamic_cast<TLabel*>(c)) {
          ++labels;
          EXPECT_GE(origin.X + c->Left, 0) << c->Name;
          EXPECT_LE(origin.X + c->Right(), picture.Width) << c->Name;
          EXPECT_LE(origin.Y + c->Bottom(), picture.Height) << c->Name;
        }
        todo.push_back({c, origin});
      }
    }
    EXPECT_GT(labels, 0);
  }
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Every caption fits its control once the window is shown, with the built-in
// texts and with the shipped language files.
TEST_F(DialogPicturesTest, EveryCaptionFitsItsControlOnceShown) {
  for (bool shipped : {false, true}) {
    if (shipped) {
      for (const char* name : {kMessageLanguageFile, kDisableMsgLanguageFile, kConfirmLanguageFile,
                               kRetrainLanguageFile, kSettings2LanguageFile, kOptionLanguageFile,
                               "PreTraining.CFG", "Training.cfg"})
        InstallShippedLanguageFile(name);
    }
    for (auto& w : EveryWindow()) {
      SCOPED_TRACE(w->Name + (shipped ? " with the shipped texts" : " with the built-in texts"));
      w->Show();
      vcl::ProcessMessages();
      EXPECT_EQ(Lines(vcl::CutTexts(*w)), "");
      w->Hide();
    }
  }
}

}  // namespace
