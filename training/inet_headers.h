// Receiving host and recipient pairs taken from the transport headers of the
// user's own training mails, used to dress the sample spam so that it looks
// like mail the user really receives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One pair of header texts. Stands in for the mail layer's record of the same
// content; both texts are owned.
struct InetHeaderPair {
  std::string host;       // the receiving host ("by")
  std::string recipient;  // the recipient address ("to")
};
using InetHeaderList = std::vector<InetHeaderPair>;

// The pairs of the training run in progress, in harvest order. Created and
// freed by the run; used on the training thread only.
extern std::unique_ptr<InetHeaderList> g_InetHeaderList;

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
  kAdded,      // both texts found; one pair appended
  kNone,       // empty headers or only one of the two texts
  kMalformed,  // see ParseInetHeaders; nothing appended
};

// The harvest of one mail over its transport-header text.
HeaderHarvest AddInetHeaderFromText(const char* headers, InetHeaderList& list);
