// Error log: one plain 8-bit text file per day of the month, "01.err" to
// "31.err", in the Log folder. Each line is a queued log line (time stamp,
// TAB, text) followed by CR LF. A file holds the lines of its day in the
// current month only: when the first kDayMonthLength bytes of an existing file
// (the DD/MM of its first time stamp) are not today's, it is emptied before the
// first new line.
#pragma once

#include <cstddef>

namespace error_log {

inline constexpr char kNameFormat[] = "%02d.err";  // the day of the month
inline constexpr char kLineEnd[] = "\r\n";
inline constexpr std::size_t kDayMonthLength = 5;  // "DD/MM"
inline constexpr std::size_t kHeadRead = 80;       // bytes read from the start to check it

}  // namespace error_log
