#include "mail/document.h"

#include <gtest/gtest.h>

namespace {

TEST(ComposeDocument, BodyLinksCrLfHeaders) {
  EXPECT_EQ(ComposeDocument("Hello\r\n", "<href=\"http://x/\">", "Received: a\r\n"),
            "Hello\r\n<href=\"http://x/\">\r\nReceived: a\r\n");
  EXPECT_EQ(ComposeDocument("", "", ""), "\r\n");
}

TEST(ComposeHeaderBlock, NameQuotedThenBracketedAddress) {
  EXPECT_EQ(ComposeHeaderBlock("Ann Lee", "ann@example.org", "Lunch"),
            "From: \"Ann Lee\"<ann@example.org>\r\nSubject: Lunch\r\n\r\n");
}

TEST(ComposeHeaderBlock, NoAddressEndsAfterQuote) {
  EXPECT_EQ(ComposeHeaderBlock("Ann", "", "Hi"), "From: \"Ann\"\r\nSubject: Hi\r\n\r\n");
}

TEST(ComposeHeaderBlock, EmptyPartsStayEmpty) {
  EXPECT_EQ(ComposeHeaderBlock("", "", ""), "From: \"\"\r\nSubject: \r\n\r\n");
}

TEST(ComposeHeaderBlock, EightBitTextPassesUnchanged) {
  std::string name = "J\xc3\xb6rg";
  std::string subject = "Gr\xc3\xbc\xc3\x9f" "e";
  EXPECT_EQ(ComposeHeaderBlock(name, "j@x.de", subject),
            "From: \"J\xc3\xb6rg\"<j@x.de>\r\nSubject: Gr\xc3\xbc\xc3\x9f" "e\r\n\r\n");
}

}  // namespace
