// Receiving host and recipient pairs taken from the transport headers of the
// user's own training mails, used to dress the sample spam so that it looks
// like mail the user really receives.
#pragma once

#include <optional>
#include <string>

// Copies one logical header line from source (NUL-terminated) into destination,
// its CR LF pairs and folded continuation lines included, and returns the
// position of the first byte of the next logical line.
const char* ReadHeaderLine(const char* source, std::string* destination);

// Finds the receiving host (first line only, a Received header: the text
// between " by " and " id ", or ";" when there is no " id ") and the recipient
// (the first X-Rcpt-To line with both angle brackets: the text between them).
// Each out-text is left empty (nullopt) when not found. False when an
// X-Rcpt-To line has its first '>' before its first '<': the mail gives no pair.
bool ParseInetHeaders(const char* headers, std::optional<std::string>* host,
                      std::optional<std::string>* recipient);

enum class HeaderHarvest {
  kFound,      // both texts found
  kNone,       // empty headers or only one of the two texts
  kMalformed,  // see ParseInetHeaders
};

// The pair that one mail's transport-header text gives; host and recipient are
// set only when kFound.
HeaderHarvest FindInetHeaderPair(const char* headers, std::string* host, std::string* recipient);
