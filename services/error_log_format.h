// Error log: one plain 8-bit text file per day of the month, "01.err" to
// "31.err", in the Log folder. Each line is a queued log line (time stamp,
// TAB, text) followed by CR LF, in the file of the day its time stamp names.
// A file holds the lines of its day in the current month only: when the first
// kDayMonthLength bytes of an existing file (the DD/MM of its first time
// stamp) are not those of the line about to be written, it is emptied first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace error_log {

inline constexpr char kNameFormat[] = "%02d.err";  // the day of the month
inline constexpr char kLineEnd[] = "\r\n";
inline constexpr std::size_t kDayMonthLength = 5;  // "DD/MM"
inline constexpr std::size_t kHeadRead = 80;       // bytes read from the start to check it

struct DayMonth {
  int day = 0;    // 1 to 31
  int month = 0;  // 1 to 12
  bool operator==(const DayMonth&) const = default;
};

// The day and month a time stamp begins with ("DD/MM", two digits each);
// false when the text does not begin with one.
bool ReadDayMonth(std::string_view text, DayMonth* out);
// "DD/MM", as a time stamp and the head of a day's file begin.
std::string DayMonthText(DayMonth dayMonth);
// True when a file whose first bytes are head holds lines of that day, so
// lines of the day are appended to it; otherwise it is emptied first.
bool HeadIsOfDay(std::string_view head, DayMonth dayMonth);
// The file name of a day: "DD.err".
std::string FileName(DayMonth dayMonth);

}  // namespace error_log
