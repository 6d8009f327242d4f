// IMAP's modified UTF-7, the form in which Maildir++ stores folder names:
// printable ASCII stands for itself ("&" written "&-"), every other run of
// characters is "&", its UTF-16 in base64 with ',' for '/' and no padding,
// then "-".
#pragma once

#include <string>
#include <string_view>

namespace store {

// The modified UTF-7 of a UTF-8 text; false (and *out unchanged) for bytes
// that are no UTF-8 or hold a NUL.
bool EncodeMutf7(std::string_view utf8, std::string* out);
// The UTF-8 of a name in its one canonical form, the form EncodeMutf7 gives:
// false (and *out unchanged) for anything else, so that every folder has one
// name on disk.
bool DecodeMutf7(std::string_view name, std::string* out);

}  // namespace store
