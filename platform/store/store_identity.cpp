#include "platform/store/store_identity.h"

#include <cstdint>

#include "platform/store/entry_id.h"

namespace store {
namespace {

int LowerHexValue(char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; }

// Pairs of digits as far as they go (a last odd digit is passed over); empty
// when one of them is no lower-case hexadecimal digit.
std::string FromLowerHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    int hi = LowerHexValue(hex[i]), lo = LowerHexValue(hex[i + 1]);
    if (hi < 0 || lo < 0) return "";
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

StoreIdentity ParseStoreIdentity(std::string_view text) {
  StoreIdentity id;
  std::string uid;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.substr(0, 4) == "uid ") uid = FromLowerHex(line.substr(4));
    if (line.substr(0, 5) == "name ") id.name.assign(line.substr(5));
  }
  if (uid.size() == kUidSize) id.uid = std::move(uid);
  return id;
}

std::string FormatStoreIdentity(const StoreIdentity& identity) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "uid ";
  for (unsigned char c : identity.uid) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  out += "\nname " + identity.name + "\n";
  return out;
}

std::string UidForRoot(std::string_view root) {
  // Two FNV-1a hashes of different starts: kUidSize bytes that only the path decides.
  std::uint64_t halves[2] = {14695981039346656037ull, 0x6c62272e07bb0142ull};
  std::string uid;
  for (std::uint64_t h : halves) {
    for (unsigned char c : std::string("quorvane-store\n") + std::string(root)) {
      h ^= c;
      h *= 1099511628211ull;
    }
    for (int i = 0; i < 8; ++i) uid.push_back(static_cast<char>((h >> (8 * i)) & 0xFF));
  }
  return uid;
}

}  // namespace store
