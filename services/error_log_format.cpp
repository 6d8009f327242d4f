#include "services/error_log_format.h"

#include <cstdio>

namespace error_log {
namespace {

int TwoDigits(char tens, char ones) {
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
  return (tens - '0') * 10 + (ones - '0');
}

}  // namespace

bool ReadDayMonth(std::string_view text, DayMonth* out) {
  if (text.size() < kDayMonthLength || text[2] != '/') return false;
  int day = TwoDigits(text[0], text[1]);
  int month = TwoDigits(text[3], text[4]);
  if (day < 1 || day > 31 || month < 1 || month > 12) return false;
  *out = DayMonth{day, month};
  return true;
}

std::string DayMonthText(DayMonth d) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d", d.day % 100, d.month % 100);
  return text;
}

bool HeadIsOfDay(std::string_view head, DayMonth d) {
  return head.size() >= kDayMonthLength && head.substr(0, kDayMonthLength) == DayMonthText(d);
}

std::string FileName(DayMonth d) {
  char name[16];
  std::snprintf(name, sizeof name, kNameFormat, d.day % 100);
  return name;
}

}  // namespace error_log
