#include "platform/vcl/rtf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"

namespace vcl::rtf {
namespace {

struct TextCase {
  const char* rtf;
  const char16_t* text;
};

TEST(RtfTest, ReadsTheTextOfCommonDocuments) {
  const TextCase cases[] = {
      {"{\\rtf1 Hello\\par World}", u"Hello\nWorld"},
      {"{\\rtf1 a\\line b\\tab c}", u"a\nb\tc"},
      {"{\\rtf1 \\'e9t\\'e9 \\'80}", u"\u00e9t\u00e9 \u20ac"},
      {"{\\rtf1\\uc1 x\\u8364?y\\u-3913?z}", u"x\u20acy\uf0b7z"},
      {"{\\rtf1\\uc2 \\u233\\'3f\\'3fok}", u"\u00e9ok"},
      {"{\\rtf1 \\{braces\\} and \\\\}", u"{braces} and \\"},
      {"{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red1\\green2\\blue3;}{\\*\\generator X;}shown}", u"shown"},
      {"{\\rtf1{\\*\\unknowndest hidden}{\\pict 0a0b}{\\info{\\title T}}shown}", u"shown"},
      {"{\\rtf1 {\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt link}}}", u"link"},
      {"{\\rtf1 a\r\nb}", u"ab"},
      {"{\\rtf1 \\emdash\\bullet\\ldblquote\\rdblquote}", u"\u2014\u2022\u201c\u201d"},
      {"{\\rtf1 unbalanced {group", u"unbalanced group"},
      {"{\\rtf1 extra}} closing}", u"extra closing"},
      {"", u""},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(ToPlainText(Parse(c.rtf)), c.text) << c.rtf;
  }
}

TEST(RtfTest, KeepsBoldItalicSizeAndAlignmentPerRun) {
  Document doc = Parse("{\\rtf1\\pard\\qc\\b\\fs32 Title\\b0\\fs20\\par\\pard x{\\i y}z\\par}");
  ASSERT_EQ(doc.paragraphs.size(), 2u);
  EXPECT_EQ(doc.paragraphs[0].align, Align::kCenter);
  ASSERT_EQ(doc.paragraphs[0].runs.size(), 1u);
  EXPECT_TRUE(doc.paragraphs[0].runs[0].bold);
  EXPECT_EQ(doc.paragraphs[0].runs[0].halfPoints, 32);
  const Paragraph& p = doc.paragraphs[1];
  EXPECT_EQ(p.align, Align::kLeft);
  ASSERT_EQ(p.runs.size(), 3u);  // the group's italic ends with the group
  EXPECT_FALSE(p.runs[0].italic);
  EXPECT_TRUE(p.runs[1].italic);
  EXPECT_FALSE(p.runs[2].italic);
  EXPECT_EQ(p.runs[2].halfPoints, 20);
  std::string html = ToHtml(doc);
  EXPECT_NE(html.find("align=\"center\""), std::string::npos);
  EXPECT_NE(html.find("<b>Title</b>"), std::string::npos);
  EXPECT_NE(html.find("<i>y</i>"), std::string::npos);
  EXPECT_NE(html.find("font-size:16pt"), std::string::npos);
}

TEST(RtfTest, HtmlEscapesMarkup) {
  std::string html = ToHtml(Parse("{\\rtf1 <script>&amp;\"}"));
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;&amp;amp;&quot;"), std::string::npos);
}

TEST(RtfTest, SurvivesHostileNestingAndNumbers) {
  std::string deep = "{\\rtf1 a" + std::string(100000, '{') + "hidden" + std::string(100000, '}') + "b}";
  std::u16string text = ToPlainText(Parse(deep));
  EXPECT_EQ(text.front(), u'a');
  EXPECT_EQ(text.back(), u'b');
  EXPECT_EQ(ToPlainText(Parse("{\\rtf1\\fs99999999999999999999 \\u99999999999? x}")), u"\ufffd x");
  EXPECT_TRUE(LooksLikeRtf("{\\rtf1 x}"));
  EXPECT_FALSE(LooksLikeRtf("plain text"));
}

TEST(RtfTest, RichEditShowsTheSampleReadmeFormattedAndReadOnly) {
  TApplication::Ensure();
  std::ifstream in(QV_TESTDATA_DIR "/vcl/readme_sample.rtf", std::ios::binary);
  ASSERT_TRUE(in);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TForm form;
  TRichEdit* view = form.Add<TRichEdit>();
  view->ReadOnly = true;
  view->SetTextBuf(bytes);
  EXPECT_EQ(view->PlainText(),
            u"Quorvane Readme\nCaf\u00e9 italic and underlined text.\n"
            u"Wide: \u20acuro and {braces} and a back\\slash.\nsecond line\nLast paragraph.");
  EXPECT_TRUE(view->ReadOnly);
  view->SetTextBuf("not rtf at all");
  EXPECT_EQ(view->Text.Get(), u"not rtf at all");
}

}  // namespace
}  // namespace vcl::rtf
