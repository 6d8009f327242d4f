#include "mail/links.h"

#include <gtest/gtest.h>

namespace {

struct LinkCase {
  const char* name;
  std::string input;
  std::string expected;
};

class ExtractLinksTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ExtractLinksTest, KeepsOnlyLinkItems) {
  EXPECT_EQ(ExtractLinks(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractLinksTest,
    ::testing::Values(
        LinkCase{"plain_text", "{\\rtf1 hello world}", ""},
        LinkCase{"double_quoted", "<a href=\"http://x.example/\">", "<href=\"http://x.example/\">"},
        LinkCase{"capitals_blanks_crlf", "<A HREF = \"http://a.\r\nexample/p\">",
                 "<href=\"http://a.example/p\">"},
        LinkCase{"single_quoted_src", "<img SRC='pic.png'>", "<src='pic.png'>"},
        LinkCase{"other_quote_inside", "href='a\"b'", "<href='a\"b'>"},
        LinkCase{"unquoted_dropped", "<a href=http://x/>", ""},
        LinkCase{"no_equals", "href \"x\"", ""},
        LinkCase{"blanks_of_every_kind", "href\t\r\n\v\f=\t\"v\"", "<href=\"v\">"},
        LinkCase{"hhref_not_found", "hhref=\"a\"", ""},
        LinkCase{"xhref_found", "xhref=\"a\"", "<href=\"a\">"},
        LinkCase{"ssrc_not_found", "ssrc=\"a\"", ""},
        LinkCase{"two_items_adjacent", "href=\"a\" junk src=\"b\"", "<href=\"a\"><src=\"b\">"},
        LinkCase{"open_at_end", "href=\"http://cut", "<href=\"http://cut"},
        LinkCase{"empty_value", "href=\"\"", "<href=\"\">"},
        LinkCase{"href_in_value_is_text", "href=\"a href='b'\"", "<href=\"a href='b'\">"},
        LinkCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// Crafted spam made of shortest items produces more bytes than it holds.
TEST(ExtractLinks, OutputLongerThanInputIsWhole) {
  std::string input;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    input += "src=''";
    expected += "<src=''>";
  }
  input += "src='";
  expected += "<src='";
  std::string out = ExtractLinks(input);
  EXPECT_GT(out.size(), input.size());
  EXPECT_EQ(out, expected);
}

TEST(ExtractLinks, NulBytesInsideValueAreKept) {
  std::string input("href=\"a\0b\"", 10);
  EXPECT_EQ(ExtractLinks(input), std::string("<href=\"a\0b\">", 12));
}

}  // namespace
