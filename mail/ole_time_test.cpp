#include "mail/ole_time.h"

#include <gtest/gtest.h>

namespace {

TEST(CompareDateTime, EqualWithinOneMillisecond) {
  const double t = 38420.5;
  EXPECT_EQ(CompareDateTime(t, t + 0.9 * kOneMillisecond), 0);
  EXPECT_EQ(CompareDateTime(t, t - 0.9 * kOneMillisecond), 0);
  EXPECT_EQ(CompareDateTime(t, t + 1.5 * kOneMillisecond), -1);
  EXPECT_EQ(CompareDateTime(t + 1.5 * kOneMillisecond, t), 1);
}

TEST(OleDateFromText, ReadsRecordNumbers) {
  EXPECT_DOUBLE_EQ(OleDateFromText("38420.50000000000000"), 38420.5);
  EXPECT_EQ(OleDateFromText("garbage"), 0.0);
  EXPECT_EQ(OleDateFromText(""), 0.0);
}

TEST(DateTimeToStr, DateAndTimeButNoMidnight) {
  EXPECT_EQ(DateTimeToStr(38420.5), "03/09/2005 12:00:00");
  EXPECT_EQ(DateTimeToStr(38420.0), "03/09/2005");
  EXPECT_EQ(DateTimeToStr(2.0), "01/01/1900");
  EXPECT_EQ(DateTimeToStr(38420.0 + (14 * 3600 + 3 * 60 + 7) / 86400.0), "03/09/2005 14:03:07");
}

}  // namespace
