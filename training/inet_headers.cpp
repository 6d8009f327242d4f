#include "training/inet_headers.h"

#include <cstring>

namespace {

bool IsHeaderSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The header names match in any mix of capitals and small letters.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

std::optional<std::string> ReceivingHost(std::string_view line) {
  if (!StartsWithNoCase(line, "received:")) return std::nullopt;
  std::size_t by = line.find(" by ");
  if (by == std::string_view::npos) return std::nullopt;
  std::size_t end = line.find(" id ", by + 1);
  if (end == std::string_view::npos) end = line.find(';', by + 1);
  if (end == std::string_view::npos) return std::nullopt;
  std::size_t start = by + 4;
  // " by id " shares its blank with " id ": the host is empty.
  if (end <= start) return std::string();
  return std::string(line.substr(start, end - start));
}

}  // namespace

const char* ReadHeaderLine(const char* source, std::string* destination) {
  enum { kInLine, kAfterLineFeed, kDone } state = kInLine;
  destination->clear();
  while (*source != '\0' && state != kDone) {
    destination->push_back(*source++);
    char c = *source;
    if (c == '\r') continue;
    if (state == kInLine && c == '\n') {
      state = kAfterLineFeed;
    } else if (state == kAfterLineFeed) {
      state = IsHeaderSpace(c) ? kInLine : kDone;
    }
  }
  return source;
}

bool ParseInetHeaders(const char* headers, std::optional<std::string>* host,
                      std::optional<std::string>* recipient) {
  host->reset();
  recipient->reset();
  std::string line;
  const char* next = ReadHeaderLine(headers, &line);
  *host = ReceivingHost(line);
  while (!line.empty()) {
    if (StartsWithNoCase(line, "x-rcpt-to")) {
      std::size_t open = line.find('<');
      std::size_t close = line.find('>');
      if (open != std::string::npos && close != std::string::npos) {
        if (close < open) return false;
        *recipient = line.substr(open + 1, close - open - 1);
        return true;
      }
    }
    next = ReadHeaderLine(next, &line);
  }
  return true;
}

HeaderHarvest FindInetHeaderPair(const char* headers, std::string* host, std::string* recipient) {
  if (headers == nullptr || *headers == '\0') return HeaderHarvest::kNone;
  std::optional<std::string> foundHost, foundRecipient;
  if (!ParseInetHeaders(headers, &foundHost, &foundRecipient)) return HeaderHarvest::kMalformed;
  if (!foundHost || !foundRecipient) return HeaderHarvest::kNone;
  *host = std::move(*foundHost);
  *recipient = std::move(*foundRecipient);
  return HeaderHarvest::kFound;
}
