// The sample-spam file "calllogText.hlq", read as raw bytes (no line-end
// translation). Shared by the reader and by the tool that writes the shipped file.
//
//   count     decimal integer, white space before it allowed: records in the file
//   gap       any bytes up to the next record marker (typically a line end)
//   'L'       record marker
//   1 byte    separator, not looked at (the writer puts a blank)
//   length    decimal integer, white space before it allowed: bytes of the text
//   number    decimal integer after white space; not used (the writer puts the
//             record's number, from 1)
//   1 byte    separator, not looked at (the writer puts a line feed)
//   text      exactly length bytes: one spam mail, headers and body
//
// A text may itself hold marker bytes, since it is read by length. It may hold
// the two placeholders below any number of times each.
#pragma once

#include <string_view>

inline constexpr char kSampleSpamFileName[] = "calllogText.hlq";
inline constexpr char kSampleRecordMarker = 'L';
// Replaced by a receiving host harvested from the user's own mail.
inline constexpr std::string_view kHostPlaceholder = "<!*by*!>";
// Replaced by a recipient address harvested from the user's own mail.
inline constexpr std::string_view kRecipientPlaceholder = "<!*to*!>";
