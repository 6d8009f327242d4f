#include "platform/win/help.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpTest, RequestsAreRecordedAndHandled) {
  win::ClearRecordedHelpRequests();
  EXPECT_TRUE(WinHelpA(nullptr, "C:\\Program Files\\Quorvane\\Quorvane.hlp", HELP_CONTEXT, 8));
  win::SetHelpHandler([](const win::HelpRequest& r) { return r.command != HELP_QUIT; });
  EXPECT_FALSE(WinHelpW(nullptr, u"QuorVane.hlp", HELP_QUIT, 0));
  win::SetHelpHandler(nullptr);
  auto requests = win::RecordedHelpRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].file, "C:\\Program Files\\Quorvane\\Quorvane.hlp");
  EXPECT_EQ(requests[0].command, HELP_CONTEXT);
  EXPECT_EQ(requests[0].data, 8u);
  EXPECT_EQ(requests[1].file, "QuorVane.hlp");
}

}  // namespace
