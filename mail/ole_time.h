// OLE dates (days since 30 December 1899, the fraction being the time of day)
// as the record log writes, reads and compares them.
#pragma once

#include <string>
#include <string_view>

inline constexpr double kOneMillisecond = 1.0 / 86400000.0;

// -1, 0 or 1; two times less than one millisecond apart are equal.
int CompareDateTime(double a, double b);

// A record's date text ("%.14f") as a date; text that is no number gives 0.
double OleDateFromText(std::string_view text);

// The date for display: MM/DD/YYYY HH:MM:SS, the time left out at midnight exactly.
std::string DateTimeToStr(double oleDate);
