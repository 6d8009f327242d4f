#include "engine/kz_classify.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"

namespace {

KZRules Rules() {
  KZRules r;
  r.capacity = 1000;
  return r;
}

bool Judge(const KZMnemora& base, const std::string& bytes, float* x, float* y) {
  return base.Classify(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()),
                       x, y);
}

void SetCounts(KZNode& n, std::uint32_t total, std::uint32_t spam) {
  n.total = total;
  n.spam = spam;
}

TEST(Classify, UnseenByteUnderAFrequentParentTakesTheEscape) {
  KZMnemora base(Rules());
  KZNeurons& s = base.NodeStore();
  std::uint32_t xy = s.NewNode('x' + 1, 'y' + 1);
  SetCounts(s.Node(0), 100, 40);
  SetCounts(s.Node('x' + 1), 30, 20);
  SetCounts(s.Node('y' + 1), 10, 5);
  SetCounts(s.Node(xy), 5, 0);
  float x, y;
  bool spam = Judge(base, "xy", &x, &y);
  // Position 0: the order-1 node "x". Position 1: "xy" has no spam while its
  // parent has 20 >= 15, so no back-off: ln(0.02) - ln(20).
  double S = (std::log(20.0) - std::log(40.0)) + (std::log(0.02) - std::log(20.0));
  double H = (std::log(10.0) - std::log(60.0)) + (std::log(5.0) - std::log(10.0));
  double sm = S / 2, hm = H / 2;
  ASSERT_GT(hm, sm);
  EXPECT_FALSE(spam);
  double sigma = 1 / (std::exp(10 * (sm - hm)) + 1);
  EXPECT_NEAR(y, std::exp(hm) * sigma, 1e-6);
  EXPECT_NEAR(x, std::exp(hm) * (1 - sigma), 1e-6);
}

TEST(Classify, EqualCountsAreNotSpamWithEqualScores) {
  KZMnemora base(Rules());
  KZNeurons& s = base.NodeStore();
  SetCounts(s.Node(0), 200, 100);
  for (std::uint32_t b = 1; b <= 256; ++b) SetCounts(s.Node(b), 2, 1);
  float x, y;
  EXPECT_FALSE(Judge(base, "some text", &x, &y));
  EXPECT_EQ(x, y);
}

TEST(Classify, OneByteTextIsJudgedByItsOrderOneNode) {
  KZMnemora base(Rules());
  KZNeurons& s = base.NodeStore();
  SetCounts(s.Node(0), 12, 6);
  SetCounts(s.Node('q' + 1), 6, 3);
  float x, y;
  // 3 of the root's 6 in both classes: equal, so not spam.
  EXPECT_FALSE(Judge(base, "q", &x, &y));
  EXPECT_EQ(x, y);
  SetCounts(s.Node('q' + 1), 7, 4);  // 4 of 6 spam against 3 of 6
  EXPECT_TRUE(Judge(base, "q", &x, &y));
  double sm = std::log(4.0 / 6), hm = std::log(0.5);
  double sigma = 1 / (std::exp(10 * (hm - sm)) + 1);
  EXPECT_NEAR(x, std::exp(sm) * sigma, 1e-6);
  EXPECT_NEAR(x + y, 4.0 / 6, 1e-6);  // the winner's per-byte probability
}

// Every byte "z" gives the spam term ln 0.5 and the non-spam term ln 0.25, so
// the loser's score shows k.
class ScaleTest : public ::testing::TestWithParam<std::pair<std::uint32_t, int>> {};

TEST_P(ScaleTest, KGrowsWithTheLength) {
  KZMnemora base(Rules());
  KZNeurons& s = base.NodeStore();
  SetCounts(s.Node(0), 34, 6);
  SetCounts(s.Node('z' + 1), 10, 3);
  float x, y;
  EXPECT_TRUE(Judge(base, std::string(GetParam().first, 'z'), &x, &y));
  double k = GetParam().second;
  double expected = 0.5 * (1 - 1 / (std::exp(k * (std::log(0.25) - std::log(0.5))) + 1));
  EXPECT_NEAR(y / expected, 1.0, 1e-3) << "length " << GetParam().first;
}

INSTANTIATE_TEST_SUITE_P(Lengths, ScaleTest,
                         ::testing::Values(std::pair{1u, 10}, std::pair{2999u, 10}, std::pair{3000u, 10},
                                           std::pair{3300u, 11}, std::pair{5999u, 19}, std::pair{6000u, 20}));

// A context counted 5000 times or more under a parent counted 0 times in that
// class: the parent's log is ln(e), as the table gives it below 5000, never
// ln(0), which would make the score infinite.
struct ZeroParentCase {
  const char* name;
  bool spamSide;        // the big count is a spam count, else a non-spam count
  std::uint32_t count;  // of the two-byte context "xy"
};

void PrintTo(const ZeroParentCase& c, std::ostream* os) { *os << c.name; }

class ZeroParentTest : public ::testing::TestWithParam<ZeroParentCase> {};

TEST_P(ZeroParentTest, ParentCountOfZeroTakesTheEscape) {
  const ZeroParentCase& c = GetParam();
  KZMnemora base(Rules());
  KZNeurons& s = base.NodeStore();
  std::uint32_t xy = s.NewNode('x' + 1, 'y' + 1);
  SetCounts(s.Node(0), 20000, 10000);
  SetCounts(s.Node('y' + 1), 100, 50);
  SetCounts(s.Node('x' + 1), 0, 0);
  SetCounts(s.Node(xy), c.count, c.spamSide ? c.count : 0);
  float x, y;
  bool spam = Judge(base, "xy", &x, &y);
  // Position 0: "x" has no count under the root's 10,000 in either class.
  // Position 1: the big class takes ln(count) - ln(e) at "xy"; the other has
  // nothing there and backs off to "y": ln(50) - ln(10,000).
  double big = (std::log(0.02) - std::log(10000.0)) + (std::log(static_cast<double>(c.count)) - std::log(0.02));
  double other = (std::log(0.02) - std::log(10000.0)) + (std::log(50.0) - std::log(10000.0));
  double winner = big / 2, loser = other / 2;
  double sigma = 1 / (std::exp(10 * (loser - winner)) + 1);
  EXPECT_EQ(spam, c.spamSide);
  EXPECT_NEAR(c.spamSide ? x : y, std::exp(winner) * sigma, 1e-6);
  EXPECT_NEAR(c.spamSide ? y : x, std::exp(winner) * (1 - sigma), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Counts, ZeroParentTest,
                         ::testing::Values(ZeroParentCase{"spam_5000", true, 5000},
                                           ZeroParentCase{"non_spam_5000", false, 5000},
                                           ZeroParentCase{"spam_4999_from_the_table", true, 4999},
                                           ZeroParentCase{"non_spam_80000", false, 80000}),
                         [](const ::testing::TestParamInfo<ZeroParentCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Classify, ChangesNothingAndRepeats) {
  KZMnemora base(Rules());
  std::string t = "the quick brown fox jumps over the lazy dog";
  for (int i = 0; i < 6; ++i) {
    base.Learn(reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::uint32_t>(t.size()), i % 3 == 0,
               false);
  }
  std::uint32_t used = base.NodeCount();
  std::vector<KZNode> before(base.NodeStore().Nodes(), base.NodeStore().Nodes() + used);
  float x1, y1, x2, y2;
  Judge(base, "the lazy fox", &x1, &y1);
  Judge(base, "the lazy fox", &x2, &y2);
  EXPECT_EQ(x1, x2);
  EXPECT_EQ(y1, y2);
  EXPECT_EQ(std::memcmp(before.data(), base.NodeStore().Nodes(), used * sizeof(KZNode)), 0);
}

TEST(Classify, EmptyTextFails) {
  KZMnemora base(Rules());
  float x = 7, y = 7;
  try {
    base.Classify(nullptr, 0, &x, &y);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Buffer length is less than one.");
  }
  EXPECT_EQ(x, 7);
}

TEST(Classify, LogTable) {
  FillLogTable();
  EXPECT_FLOAT_EQ(g_LogTable[1], 0.0f);
  EXPECT_FLOAT_EQ(g_LogTable[4999], std::log(4999.0f));
}

}  // namespace
