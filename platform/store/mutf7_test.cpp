#include "platform/store/mutf7.h"

#include <gtest/gtest.h>

namespace store {
namespace {

TEST(Mutf7Test, NamesBothWays) {
  const struct {
    const char* utf8;
    const char* mutf7;
  } kCases[] = {
      {"", ""},
      {"Work", "Work"},
      {"Sent Messages", "Sent Messages"},
      {"a&b", "a&-b"},
      {"&", "&-"},
      {"Entw\xC3\xBCrfe", "Entw&APw-rfe"},
      {"\xC3\x84rger", "&AMQ-rger"},
      {"Gel\xC3\xB6scht", "Gel&APY-scht"},
      {"\xE5\x8F\xB0\xE5\x8C\x97", "&U,BTFw-"},  // base64's '/' written ','
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "&ZeVnLIqe-"},
      {"\xE2\x98\xBA!", "&Jjo-!"},
      {"\xD0\x9A\xD0\xBE\xD1\x80\xD0\xB7\xD0\xB8\xD0\xBD\xD0\xB0", "&BBoEPgRABDcEOAQ9BDA-"},
      {"\xF0\x9F\x98\x80", "&2D3eAA-"},  // a surrogate pair
      {"\tx", "&AAk-x"},                 // control characters are encoded too
      {"\xE2\x82\xAC&\xE2\x82\xAC", "&IKw-&-&IKw-"},
  };
  for (const auto& c : kCases) {
    std::string encoded, decoded;
    EXPECT_TRUE(EncodeMutf7(c.utf8, &encoded)) << c.mutf7;
    EXPECT_EQ(encoded, c.mutf7);
    EXPECT_TRUE(DecodeMutf7(c.mutf7, &decoded)) << c.mutf7;
    EXPECT_EQ(decoded, c.utf8) << c.mutf7;
  }
}

TEST(Mutf7Test, OnlyTheCanonicalFormDecodes) {
  const char* kBad[] = {
      "a&b",          // '&' alone
      "&AMQ",         // no closing '-'
      "&AMR-",        // left-over bits not zero
      "&AG4-",        // 'n' written in base64
      "&AMQ-&APw-",   // two runs that are one
      "&2D0-",        // a lone high surrogate
      "&3gA-",        // a lone low surrogate
      "&AAA-",        // NUL
      "&A-",          // too short for one unit
      "&AM=-",        // padding
      "caf\xC3\xA9",  // 8-bit bytes
      "a\tb",         // a control character written directly
  };
  for (const char* name : kBad) {
    std::string out = "unchanged";
    EXPECT_FALSE(DecodeMutf7(name, &out)) << name;
    EXPECT_EQ(out, "unchanged");
  }
}

TEST(Mutf7Test, RefusesWhatIsNoUtf8) {
  const char* kBad[] = {"\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"};
  for (const char* text : kBad) {
    std::string out = "unchanged";
    EXPECT_FALSE(EncodeMutf7(text, &out)) << text;
    EXPECT_EQ(out, "unchanged");
  }
  std::string out;
  EXPECT_FALSE(EncodeMutf7(std::string_view("a\0b", 3), &out));
}

}  // namespace
}  // namespace store
