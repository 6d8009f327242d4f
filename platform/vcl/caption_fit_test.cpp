#include "platform/vcl/caption_fit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win/wide.h"

namespace vcl {
namespace {

// The caption as drawn; *lone is set where an '&' stands alone (it would mark
// the next character as the access key and vanish).
std::u16string Drawn(const std::u16string& caption, bool* lone) {
  std::u16string drawn;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&') {
      if (i + 1 >= caption.size() || caption[i + 1] != u'&') *lone = true;
      ++i;
      if (i >= caption.size()) break;
    }
    drawn += caption[i];
  }
  return drawn;
}

// A caption with "&&" (one "&" shown) cut to widths from a few letters to
// most of the text: the pair stays whole, the cut keeps as much as fits, and
// the hint is the text as the user reads it.
TEST(CaptionFitTest, ALiteralAmpersandCountsAsTheOneCharacterItShows) {
  TApplication::Ensure();
  TForm form;
  form.SetBounds(0, 0, 400, 300);
  const std::u16string text = u"R&&D Department Folder";
  const std::u16string shown = u"R&D Department Folder";
  TButton* probe = form.Add<TButton>();
  probe->Caption = text;
  const int whole = CaptionWidth(*probe);
  for (int room : {40, 50, 60, 80, 100, whole - 10}) {
    SCOPED_TRACE("width " + std::to_string(room));
    TButton* button = form.Add<TButton>();
    button->SetBounds(0, 0, room, 24);
    FitCaption(*button, text);
    const std::u16string caption = button->Caption;
    ASSERT_FALSE(caption.empty());
    ASSERT_EQ(caption.back(), u'…');
    const std::u16string head = caption.substr(0, caption.size() - 1);
    bool lone = false;
    const std::u16string kept = Drawn(head, &lone);
    EXPECT_FALSE(lone) << "a lone '&' in \"" << win::Utf16ToUtf8(caption) << "\"";
    ASSERT_LT(kept.size(), shown.size());
    EXPECT_EQ(shown.substr(0, kept.size()), kept);
    EXPECT_LE(CaptionWidth(*button), room);
    // One more character would not fit (to the pixel: the cut is measured in
    // fractions of one, CaptionWidth in whole ones).
    const char16_t next = shown[kept.size()];
    button->Caption = head + (next == u'&' ? u"&&" : std::u16string(1, next)) + u"…";
    EXPECT_GE(CaptionWidth(*button), room) << kept.size() << " characters kept";
    EXPECT_EQ(button->Hint.Utf8(), "R&D Department Folder");
    EXPECT_TRUE(button->ShowHint);
  }
}

}  // namespace
}  // namespace vcl
