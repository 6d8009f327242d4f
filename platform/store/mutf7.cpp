#include "platform/store/mutf7.h"

#include <cstdint>
#include <vector>

#include "platform/store/utf8.h"

namespace store {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

bool Direct(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == ',') return 63;
  return -1;
}

// One code point from UTF-8 (shortest form, no surrogates); 0 bytes used on error.
std::size_t NextCodePoint(std::string_view s, char32_t* cp) {
  unsigned char c = static_cast<unsigned char>(s[0]);
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || s.size() < n) return 0;
  char32_t v = n == 1 ? c : c & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    unsigned char d = static_cast<unsigned char>(s[i]);
    if ((d >> 6) != 2) return 0;
    v = (v << 6) | (d & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (v < kLeast[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}

void AppendBase64(const std::vector<std::uint16_t>& units, std::string* out) {
  std::uint32_t bits = 0;
  int count = 0;
  for (std::uint16_t u : units) {
    bits = (bits << 16) | u;
    count += 16;
    while (count >= 6) {
      count -= 6;
      out->push_back(kBase64[(bits >> count) & 0x3F]);
    }
    bits &= (1u << count) - 1;
  }
  if (count > 0) out->push_back(kBase64[(bits << (6 - count)) & 0x3F]);
}

// The UTF-16 units of one base64 run; false for left-over bits that are not
// zero or a run that ends inside a unit.
bool FromBase64(std::string_view run, std::vector<std::uint16_t>* units) {
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : run) {
    int v = Base64Value(c);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 16) {
      count -= 16;
      units->push_back(static_cast<std::uint16_t>(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  return count < 6 && bits == 0;
}

}  // namespace

bool EncodeMutf7(std::string_view utf8, std::string* out) {
  std::string text;
  std::vector<std::uint16_t> pending;
  auto flush = [&] {
    if (pending.empty()) return;
    text.push_back('&');
    AppendBase64(pending, &text);
    text.push_back('-');
    pending.clear();
  };
  while (!utf8.empty()) {
    char32_t cp = 0;
    std::size_t n = NextCodePoint(utf8, &cp);
    if (n == 0 || cp == 0) return false;
    utf8.remove_prefix(n);
    if (cp < 0x80 && Direct(static_cast<unsigned char>(cp))) {
      flush();
      text.push_back(static_cast<char>(cp));
      if (cp == '&') text.push_back('-');
    } else if (cp < 0x10000) {
      pending.push_back(static_cast<std::uint16_t>(cp));
    } else {
      cp -= 0x10000;
      pending.push_back(static_cast<std::uint16_t>(0xD800 | (cp >> 10)));
      pending.push_back(static_cast<std::uint16_t>(0xDC00 | (cp & 0x3FF)));
    }
  }
  flush();
  *out = std::move(text);
  return true;
}

bool DecodeMutf7(std::string_view name, std::string* out) {
  std::string text;
  for (std::size_t i = 0; i < name.size();) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!Direct(c)) return false;
    if (c != '&') {
      text.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t end = name.find('-', i + 1);
    if (end == std::string_view::npos) return false;
    if (end == i + 1) {
      text.push_back('&');
      i = end + 1;
      continue;
    }
    std::vector<std::uint16_t> units;
    if (!FromBase64(name.substr(i + 1, end - i - 1), &units) || units.empty()) return false;
    for (std::size_t k = 0; k < units.size(); ++k) {
      char32_t u = units[k];
      if (u >= 0xD800 && u <= 0xDBFF) {
        if (k + 1 == units.size() || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF) return false;
        u = 0x10000 + ((u - 0xD800) << 10) + (units[++k] - 0xDC00);
      } else if (u >= 0xDC00 && u <= 0xDFFF) {
        return false;
      } else if (u == 0 || (u < 0x80 && Direct(static_cast<unsigned char>(u)))) {
        return false;  // would have been written directly
      }
      AppendUtf8(u, &text);
    }
    i = end + 1;
    // Two runs side by side would have been one.
    if (i < name.size() && name[i] == '&' && i + 1 < name.size() && name[i + 1] != '-') return false;
  }
  *out = std::move(text);
  return true;
}

}  // namespace store
