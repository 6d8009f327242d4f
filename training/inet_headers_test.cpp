#include "training/inet_headers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(InetHeaders, ReadHeaderLineKeepsFoldedLinesTogether) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"A: 1\r\nB: 2\r\n", "A: 1\r\n"},
      {"A: 1\r\n\tmore\r\n continued\r\nB: 2", "A: 1\r\n\tmore\r\n continued\r\n"},
      {"A\nB", "A\n"},
      {"A\r\n\r\nBody", "A\r\n\r\nBody"},  // an empty line after a line feed continues it
      {"A", "A"},
      {"", ""},
  };
  for (const Case& c : cases) {
    std::string line = "old";
    const char* next = ReadHeaderLine(c.text, &line);
    EXPECT_EQ(line, c.line) << c.text;
    EXPECT_EQ(next, c.text + std::strlen(c.line)) << c.text;
  }
}

TEST(InetHeaders, ParseFindsHostAndRecipient) {
  struct Case {
    const char* headers;
    const char* host;       // null: not found
    const char* recipient;  // null: not found
  };
  const Case cases[] = {
      {"Received: from A by B with ESMTP id C; D\r\nX-Rcpt-To: <r@x.example>\r\n", "B with ESMTP",
       "r@x.example"},
      {"Received: from A by B; C\r\n", "B", nullptr},
      {"RECEIVED: from A by B id C\r\nx-RCPT-to: <R>\r\n", "B", "R"},
      {"Received: from A BY B id C;\r\n", nullptr, nullptr},  // " by " only in small letters
      {"Received: from A by B ID C; D\r\n", "B ID C", nullptr},  // so is " id "
      {"Received: from A by B\r\n", nullptr, nullptr},           // no delimiter
      {"Received: from A by id C;\r\n", "", nullptr},             // " id " shares its blank
      {"Received: from A\r\n by B id C; D\r\n", "B", nullptr},    // folded first line
      {"From: x\r\nReceived: from A by B id C;\r\n", nullptr, nullptr},  // not the first line
      {"X-Rcpt-To: <first@x.example>\r\nReceived: from A by B;\r\n", nullptr, "first@x.example"},
      {"Received: a by b;\r\nX-Rcpt-To: plain\r\nX-Rcpt-To: <second@x>\r\n", "b", "second@x"},
      {"Received: a by b;\r\nX-Rcpt-To: <>\r\n", "b", ""},
      {"Received: a by b;\r\nTo: <to@x>\r\n", "b", nullptr},
      {"", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    std::optional<std::string> host = "stale", recipient = "stale";
    ASSERT_TRUE(ParseInetHeaders(c.headers, &host, &recipient));
    if (c.host == nullptr) {
      EXPECT_FALSE(host.has_value());
    } else {
      ASSERT_TRUE(host.has_value());
      EXPECT_EQ(*host, c.host);
    }
    if (c.recipient == nullptr) {
      EXPECT_FALSE(recipient.has_value());
    } else {
      ASSERT_TRUE(recipient.has_value());
      EXPECT_EQ(*recipient, c.recipient);
    }
  }
}

TEST(InetHeaders, ClosingBracketFirstFailsTheMail) {
  std::optional<std::string> host, recipient;
  EXPECT_FALSE(ParseInetHeaders("Received: a by b;\r\nX-Rcpt-To: x> <y\r\n", &host, &recipient));
  std::string h = "old", r = "old";
  EXPECT_EQ(FindInetHeaderPair("Received: a by b;\r\nX-Rcpt-To: x> <y\r\n", &h, &r),
            HeaderHarvest::kMalformed);
  EXPECT_EQ(h, "old");
}

TEST(InetHeaders, PairNeedsBothTexts) {
  struct Case {
    const char* headers;
    HeaderHarvest result;
  };
  const Case cases[] = {
      {"", HeaderHarvest::kNone},
      {nullptr, HeaderHarvest::kNone},
      {"Received: from a by mx1.example.net id 1;\r\n", HeaderHarvest::kNone},
      {"X-Rcpt-To: <only@example.org>\r\n", HeaderHarvest::kNone},
      {"Received: from relay.example.com by mx1.example.net with ESMTP id 77A; Mon\r\n"
       "X-Rcpt-To: <kim@example.org>\r\n\r\n",
       HeaderHarvest::kFound},
  };
  for (const Case& c : cases) {
    std::string host = "old", recipient = "old";
    EXPECT_EQ(FindInetHeaderPair(c.headers, &host, &recipient), c.result);
    if (c.result == HeaderHarvest::kFound) {
      EXPECT_EQ(host, "mx1.example.net with ESMTP");
      EXPECT_EQ(recipient, "kim@example.org");
    } else {
      EXPECT_EQ(host, "old");
    }
  }
}

}  // namespace
