// When the notice that filtering stays off is due again. The date is kept in
// the settings as "yyyymmdd"; anything else there is no date at all.
#pragma once

#include <cstdint>
#include <string>

namespace addin {

// The stored date as local midnight in milliseconds since 1970; false unless
// the text is exactly eight digits forming a real calendar date.
bool ParseDisableMsgDate(const std::string& text, std::int64_t* midnightMs);

// Whole days between now and the stored date's midnight, either way.
std::int64_t DaysSinceDisableMsgDate(std::int64_t midnightMs, std::int64_t nowMs);

// The notice is shown when more than this many days have passed.
inline constexpr std::int64_t kDisableMsgQuietDays = 6;

// "yyyymmdd" of a local time.
std::string DisableMsgDateText(std::int64_t localMs);

}  // namespace addin
