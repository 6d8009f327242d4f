#include "services/error_log_format.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorLogFormat, DayAndMonthOfAStamp) {
  struct Case {
    const char* text;
    bool read;
    int day, month;
  };
  const Case cases[] = {
      {"05/03/05 14:03:07.005\tx", true, 5, 3}, {"31/12", true, 31, 12}, {"01/01/", true, 1, 1},
      {"00/03/05", false, 0, 0},                {"32/03/05", false, 0, 0}, {"05/00/05", false, 0, 0},
      {"05/13/05", false, 0, 0},                {"5/03/05", false, 0, 0}, {"05-03-05", false, 0, 0},
      {"05/3", false, 0, 0},                    {"", false, 0, 0},        {"ab/cd", false, 0, 0},
  };
  for (const Case& c : cases) {
    error_log::DayMonth d{99, 99};
    EXPECT_EQ(error_log::ReadDayMonth(c.text, &d), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(d, (error_log::DayMonth{c.day, c.month})) << c.text;
    } else {
      EXPECT_EQ(d, (error_log::DayMonth{99, 99})) << c.text;  // untouched
    }
  }
}

TEST(ErrorLogFormat, FileOfADayAndItsHead) {
  const error_log::DayMonth fifth{5, 3};
  EXPECT_EQ(error_log::FileName(fifth), "05.err");
  EXPECT_EQ(error_log::FileName({31, 1}), "31.err");
  EXPECT_EQ(error_log::DayMonthText(fifth), "05/03");
  EXPECT_TRUE(error_log::HeadIsOfDay("05/03/05 10:00:00.000\tx\r\n", fifth));
  EXPECT_TRUE(error_log::HeadIsOfDay("05/03", fifth));
  EXPECT_FALSE(error_log::HeadIsOfDay("05/02/05 10:00:00.000\tx\r\n", fifth));  // last month's
  EXPECT_FALSE(error_log::HeadIsOfDay("05/0", fifth));
  EXPECT_FALSE(error_log::HeadIsOfDay("", fifth));
}

}  // namespace
