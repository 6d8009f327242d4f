#include "mail/ole_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

int CompareDateTime(double a, double b) {
  if (std::fabs(a - b) < kOneMillisecond) return 0;
  return a < b ? -1 : 1;
}

double OleDateFromText(std::string_view text) {
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void CivilFromDays(long long z, int& year, unsigned& month, unsigned& day) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long y = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

}  // namespace

std::string DateTimeToStr(double oleDate) {
  if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6) return std::string();
  // OLE dates before day 0 count the time of day forwards from the whole day.
  double whole = std::trunc(oleDate);
  double fraction = std::fabs(oleDate - whole);
  long long ms = std::llround(fraction * 86400000.0);
  if (ms >= 86400000) ms = 86400000 - 1;
  int year;
  unsigned month, day;
  CivilFromDays(static_cast<long long>(whole) - 25569, year, month, day);
  char text[64];
  int n = std::snprintf(text, sizeof text, "%02u/%02u/%04d", month, day, year);
  long long seconds = ms / 1000;
  if (seconds != 0) {
    std::snprintf(text + n, sizeof text - n, " %02lld:%02lld:%02lld", seconds / 3600,
                  (seconds / 60) % 60, seconds % 60);
  }
  return text;
}
