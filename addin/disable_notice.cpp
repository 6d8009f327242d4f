#include "addin/disable_notice.h"

#include <cstdio>

#include "platform/win/clock.h"

namespace addin {

namespace {
constexpr std::int64_t kDayMs = 86400000;
}

bool ParseDisableMsgDate(const std::string& text, std::int64_t* midnightMs) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  SYSTEMTIME date{};
  date.wYear = static_cast<WORD>(std::stoi(text.substr(0, 4)));
  date.wMonth = static_cast<WORD>(std::stoi(text.substr(4, 2)));
  date.wDay = static_cast<WORD>(std::stoi(text.substr(6, 2)));
  if (date.wYear < 1601 || date.wMonth < 1 || date.wMonth > 12 || date.wDay < 1) return false;
  const std::int64_t ms = win::LocalMsFromSystemTime(date);
  // A day past the month's end comes back as a date of the next month.
  const SYSTEMTIME back = win::SystemTimeFromLocalMs(ms);
  if (back.wYear != date.wYear || back.wMonth != date.wMonth || back.wDay != date.wDay) return false;
  *midnightMs = ms;
  return true;
}

std::int64_t DaysSinceDisableMsgDate(std::int64_t midnightMs, std::int64_t nowMs) {
  const std::int64_t span = nowMs >= midnightMs ? nowMs - midnightMs : midnightMs - nowMs;
  return span / kDayMs;
}

std::string DisableMsgDateText(std::int64_t localMs) {
  const SYSTEMTIME t = win::SystemTimeFromLocalMs(localMs);
  char text[16];
  std::snprintf(text, sizeof text, "%04u%02u%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                unsigned{t.wDay});
  return text;
}

}  // namespace addin
