#include "engine/kz_prepare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/kz_format.h"

namespace {

std::string Unmask(const KZPrepared& p) {
  std::string s;
  for (std::uint32_t i = 0; i < p.length; ++i) s += static_cast<char>(p.bytes[i] ^ kTextMask);
  return s;
}

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

class PrepareTest : public ::testing::TestWithParam<Case> {};

TEST_P(PrepareTest, FoldsWhitespaceCutsRunsAndMasks) {
  const Case& c = GetParam();
  KZPrepared p = PreprocessText(c.in.data(), static_cast<std::uint32_t>(c.in.size()));
  EXPECT_EQ(Unmask(p), c.out);
  EXPECT_LE(p.length, c.in.size());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrepareTest,
    ::testing::Values(Case{"six_equal_letters", "aaaaaa", "aaaa"},
                      Case{"whitespace_run", std::string("a \t\r\n b"), "a    b"},
                      Case{"four_kept", "xxxx", "xxxx"},
                      Case{"runs_restart", "aaaaabaaaaa", "aaaabaaaa"},
                      Case{"leading_zero_bytes", std::string("\0\0\0\0\0z", 6), std::string("\0\0\0z", 4)},
                      Case{"whitespace_kinds_fold_together", std::string("\t\t\n\n\r\r  "), "    "},
                      Case{"high_bytes", std::string("\xff\xff\xff\xff\xff\x80"), std::string("\xff\xff\xff\xff\x80")},
                      Case{"plain", "Hello, world.", "Hello, world."}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Prepare, EveryWrittenByteIsMasked) {
  KZPrepared p = PreprocessText("a", 1);
  ASSERT_EQ(p.length, 1u);
  EXPECT_EQ(p.bytes[0], static_cast<std::uint8_t>('a' ^ kTextMask));
}

// The rules written out one byte at a time, against random texts full of runs
// of every length and of every kind of whitespace.
TEST(Prepare, RandomTextsFollowTheRules) {
  std::mt19937 rng(5);
  const char alphabet[] = {'a', 'b', ' ', '\t', '\n', '\r', '\0', '\xff'};
  for (int t = 0; t < 300; ++t) {
    std::string text;
    while (text.size() < 2000) text.append(1 + rng() % 9, alphabet[rng() % sizeof alphabet]);
    std::string expected;
    char previous = '\0';
    unsigned run = 0;
    for (char c : text) {
      char s = (c == '\t' || c == '\n' || c == '\r') ? ' ' : c;
      if (s != previous) {
        expected += s;
        previous = s;
        run = 0;
      } else {
        if (run < 3) expected += s;
        ++run;
      }
    }
    KZPrepared p = PreprocessText(text.data(), static_cast<std::uint32_t>(text.size()));
    ASSERT_EQ(Unmask(p), expected) << t;
  }
}

TEST(Prepare, AbsentOrEmptyTextGivesNothing) {
  EXPECT_EQ(PreprocessText(nullptr, 10).length, 0u);
  EXPECT_EQ(PreprocessText(nullptr, 10).bytes, nullptr);
  EXPECT_EQ(PreprocessText("abc", 0).length, 0u);
}

}  // namespace
