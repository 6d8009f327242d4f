#include "training/header_harvest.h"

#include <gtest/gtest.h>

#include "mail/mapi_test_support.h"
#include "platform/win/debug.h"

namespace {

const char kHeaderMail[] =
    "Received: from relay.example.com (relay.example.com [192.0.2.7])\r\n"
    "    by mx1.example.net with ESMTP id 4F1A2B; Tue, 3 Mar 2026 09:14:27 +0100\r\n"
    "X-Rcpt-To: <kim@example.org>\r\n"
    "From: Lee <lee@example.com>\r\n"
    "To: Kim <kim@example.org>\r\n"
    "Subject: Lunch\r\n"
    "Date: Tue, 3 Mar 2026 09:14:20 +0100\r\n"
    "\r\n"
    "See you at noon.\r\n";

class HeaderHarvestTest : public mail_test::MailProfileTest {
 protected:
  void SetUp() override {
    MailProfileTest::SetUp();
    SetNewMailAdviseCallback(&mail_test::IgnoreNewMail);
    g_TrainSBaseFunc = std::make_unique<TSBaseFunc>();
    g_InetHeaderList = std::make_unique<InetHeaderList>();
    win::ClearDebugOutput();
  }
  void TearDown() override {
    g_InetHeaderList.reset();
    g_TrainSBaseFunc.reset();
    MailProfileTest::TearDown();
  }
};

TEST_F(HeaderHarvestTest, MailWithBothHeadersAddsItsPair) {
  std::string id = DeliverBytes(kHeaderMail);
  AddInetHeader(id, storeId);
  ASSERT_EQ(g_InetHeaderList->size(), 1u);
  EXPECT_EQ((*g_InetHeaderList)[0].receivingHost, "mx1.example.net with ESMTP");
  EXPECT_EQ((*g_InetHeaderList)[0].recipientAddress, "kim@example.org");
  EXPECT_NE(win::DebugOutputText().find("X-Rcpt-To: <kim@example.org>"), std::string::npos);
  EXPECT_TRUE(errors.empty());
}

TEST_F(HeaderHarvestTest, MailsThatGiveNoPairAddNothing) {
  struct Case {
    const char* name;
    std::string mail;
    bool logged;
  };
  const std::string body = "From: a@example.com\r\nSubject: s\r\n\r\nbody\r\n";
  const Case cases[] = {
      {"no transport headers", body, false},
      {"host only", "Received: from a by mx.example.net id 1; now\r\n" + body, false},
      {"recipient only", "Received: from a\r\nX-Rcpt-To: <kim@example.org>\r\n" + body, false},
      {"brackets reversed", "Received: from a by mx id 1;\r\nX-Rcpt-To: x> <y\r\n" + body, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    AddInetHeader(DeliverBytes(c.mail), storeId);
    EXPECT_TRUE(g_InetHeaderList->empty());
    EXPECT_EQ(Logged("Training Routine - Add Internet Header to list - Memory Allocation Failure !!!"),
              c.logged);
  }
}

TEST_F(HeaderHarvestTest, UnreachableMailAddsNothing) {
  AddInetHeader("00112233", storeId);
  EXPECT_TRUE(g_InetHeaderList->empty());
}

}  // namespace
