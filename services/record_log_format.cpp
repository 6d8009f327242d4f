#include "services/record_log_format.h"

#include <cstring>
#include <vector>

namespace record_log {
namespace {

bool Breaks(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Cuts text by up to excess bytes, keeping at least one character when it had
// any, and never inside a UTF-8 sequence; returns the bytes removed.
std::size_t Shorten(std::string& text, std::size_t excess) {
  if (text.empty() || excess == 0) return 0;
  std::size_t keep = text.size() > excess ? text.size() - excess : 0;
  while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  if (keep == 0) {
    // Keep the first character whole.
    keep = 1;
    while (keep < text.size() && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) ++keep;
  }
  std::size_t removed = text.size() - keep;
  text.resize(keep);
  return removed;
}

}  // namespace

std::string CleanRecordField(std::string_view field) {
  std::string out(field);
  for (char& c : out) {
    if (c == '\t' || Breaks(c)) c = ' ';
  }
  return out;
}

std::string FitRecordLine(std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    if (Breaks(c)) c = ' ';
  }
  if (text.size() <= kMaxWholeLine) return text;

  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = text.find('\t', start);
    fields.emplace_back(
        text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (fields.size() != kFieldCount) return text;

  std::size_t excess = text.size() - kMaxWholeLine;
  excess -= Shorten(fields[kSubjectField], excess);
  excess -= Shorten(fields[kSenderField], excess);
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '\t';
    out += fields[i];
  }
  return out;
}

void LayRecord(std::string_view line, char* out) {
  std::memset(out, 0, kRecordSize);
  if (line.size() <= kMaxWholeLine) {
    std::memcpy(out, line.data(), line.size());
    std::memcpy(out + line.size(), kLineEnd, 2);
  } else {
    std::size_t n = line.size() < kMaxCutLine ? line.size() : kMaxCutLine;
    std::memcpy(out, line.data(), n);
    std::memcpy(out + n, kCutMarker, sizeof kCutMarker - 1);
  }
}

}  // namespace record_log
