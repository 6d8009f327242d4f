#include "training/new_mail_decision.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  bool classified, whiteListed;
  float x, y;
  const char* code;
  bool spam;
  float recordX, recordY;
  int thresholdReads;
};

TEST(NewMailDecision, ThresholdLineWhiteListAndFailures) {
  const Case cases[] = {
      {true, false, 0.5f, 0.42f, "NS", true, 0.5f, 0.42f, 1},
      {true, false, 0.5f, 0.43f, "NN", false, 0.5f, 0.43f, 1},  // a hair above the line
      {true, false, 0.0f, 0.0f, "NN", false, 0.0f, 0.0f, 1},    // empty document: 0 > B decides
      {true, true, 0.9f, 0.1f, "WL", false, 0.9f, 0.1f, 0},
      {false, true, 0.9f, 0.1f, "NC", false, 0.1f, 0.5f, 0},    // failed, also when white-listed
      {false, false, 0.9f, 0.1f, "NC", false, 0.1f, 0.5f, 0},
  };
  for (const Case& c : cases) {
    int reads = 0;
    NewMailVerdict v = DecideNewMail(c.classified, c.whiteListed, c.x, c.y, [&](double* a, double* b) {
      ++reads;
      *a = 0.9;
      *b = -0.02;
    });
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(v.code, c.code);
    EXPECT_EQ(v.spam, c.spam);
    EXPECT_EQ(v.x, c.recordX);
    EXPECT_EQ(v.y, c.recordY);
    EXPECT_EQ(reads, c.thresholdReads);
  }
}

TEST(NewMailDecision, PointExactlyOnTheLineIsNotSpam) {
  auto line = [](double* a, double* b) {
    *a = 1.0;
    *b = 0.0;
  };
  EXPECT_STREQ(DecideNewMail(true, false, 0.25f, 0.25f, line).code, "NN");
  EXPECT_STREQ(DecideNewMail(true, false, 0.25f, 0.2499f, line).code, "NS");
}

}  // namespace
