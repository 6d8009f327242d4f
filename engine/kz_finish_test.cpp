#include "engine/kz_finish.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_test_support.h"

namespace {

using kztest::LearnPrepared;
using kztest::SmallRules;

// Gives node n its counts, the same in the pass before as in this one.
void SetCounts(KZNeurons& s, std::uint32_t n, std::uint32_t total, std::uint32_t spam) {
  s.Node(n).total = total;
  s.Node(n).spam = spam;
  s.Node(n).prevTotal = total;
}

TEST(FinishFit, ThresholdsStayInRange) {
  EXPECT_EQ(FitThreshold(std::numeric_limits<float>::quiet_NaN(), 20), 20u);
  EXPECT_EQ(FitThreshold(std::numeric_limits<float>::infinity(), 20), 100u);
  EXPECT_EQ(FitThreshold(-5.0f, 20), 20u);
  EXPECT_EQ(FitThreshold(1e30f, 20), 100u);
  EXPECT_EQ(FitThreshold(37.9f, 20), 37u);
  EXPECT_EQ(ScaledThreshold(400000.0f, 20.0f, 20), 40u);
  EXPECT_EQ(ScaledThreshold(2000000.0f, 99.0f, 99), 100u);
}

TEST(FinishFit, LineFitNeedsTwoDistinctPoints) {
  // A re-condemn that freed nothing leaves both live counts equal: no fit.
  EXPECT_FALSE(LineFitThreshold(300000.0f, 20.0f, 300000.0f, 40.0f, 40).has_value());
  EXPECT_FALSE(LineFitThreshold(300000.0f, 0.0f, 250000.0f, 40.0f, 40).has_value());
  std::optional<std::uint32_t> t = LineFitThreshold(400000.0f, 20.0f, 300000.0f, 40.0f, 40);
  ASSERT_TRUE(t.has_value());
  EXPECT_NEAR(static_cast<double>(*t), 91.0, 1.0);
  t = LineFitThreshold(400000.0f, 20.0f, 399999.0f, 99.0f, 99);
  ASSERT_TRUE(t.has_value());
  EXPECT_LE(*t, 100u);
  EXPECT_GE(*t, 99u);
}

TEST(Finish, SmallBaseFinishesFrozenDenseAndVerified) {
  KZMnemora base(SmallRules(50000, 2));
  for (int pass = 0; pass < 3; ++pass) {
    if (pass) base.NextPass();
    for (unsigned i = 0; i < 20; ++i) {
      LearnPrepared(base, kztest::SyntheticText(true, i), true);
      LearnPrepared(base, kztest::SyntheticText(false, i), false);
    }
  }
  base.Finish();
  EXPECT_TRUE(base.Finished());
  EXPECT_EQ(base.Header().threshold, 20u);  // never filled its store
  EXPECT_EQ(base.Header().frozen, 1);
  KZNeurons& s = base.NodeStore();
  EXPECT_NO_THROW(s.Verify());
  EXPECT_EQ(s.FreeCount(), 0u);
  EXPECT_EQ(s.Node(0).next, 0u);
  EXPECT_EQ(base.Header().capacity, s.SlotsUsed());
  for (std::uint32_t b = 0; b < 256; ++b) {
    ASSERT_EQ(s.Node(b + 1).symbol, b);
    ASSERT_EQ(s.Node(b + 1).depth, 1);
  }
  for (std::uint32_t i = 1; i < s.SlotsUsed(); ++i) {
    ASSERT_LT(s.Node(i).parent, i) << "a parent comes before its children";
    ASSERT_EQ(s.Node(i).flags, 0);
  }
  // Frozen now: learning adds counts but no nodes.
  std::uint32_t used = s.SlotsUsed();
  LearnPrepared(base, "completely new words zyxwvu", true);
  EXPECT_EQ(s.SlotsUsed(), used);
}

TEST(Finish, PruneRemovesUnseenAndUninformativeNodes) {
  KZMnemora base(SmallRules(50000, 2));
  KZNeurons& s = base.NodeStore();
  const std::uint32_t X = 'x' + 1, Y = 'y' + 1, Z = 'z' + 1, W = 'w' + 1;
  std::uint32_t xy = s.NewNode(X, Y);
  std::uint32_t yz = s.NewNode(Y, Z);
  std::uint32_t xyz = s.NewNode(xy, yz);
  std::uint32_t wy = s.NewNode(W, Y);
  std::uint32_t wyz = s.NewNode(wy, yz);
  std::uint32_t zw = s.NewNode(Z, W);  // depth 2, seen now but not in the pass before
  SetCounts(s, Y, 20, 10);
  SetCounts(s, xy, 10, 5);
  SetCounts(s, yz, 20, 10);
  SetCounts(s, xyz, 10, 5);  // (10*5+1)/(10*5+1) = 1 in both classes: says nothing new
  SetCounts(s, wy, 10, 5);
  SetCounts(s, wyz, 10, 1);  // (10*1+1)/(10*5+1): informative, stays
  SetCounts(s, zw, 10, 5);
  s.Node(zw).prevTotal = 0;
  s.Prune(kRootNode);
  auto condemned = [&](std::uint32_t n) { return (s.Node(n).flags & kFlagCondemned) != 0; };
  EXPECT_TRUE(condemned(xyz));
  EXPECT_FALSE(condemned(wyz));
  EXPECT_TRUE(condemned(zw));
  EXPECT_FALSE(condemned(xy));  // depth 2 never goes by the ratio test
  EXPECT_FALSE(condemned(yz));
  EXPECT_EQ(s.Sweep(), 2u);
  EXPECT_NO_THROW(s.Verify());
}

// The ratio test multiplies counts whose products pass 2^32: a product kept
// in 32 bits would wrap and turn the verdict round.
struct RatioCase {
  const char* name;
  std::uint32_t w, b, s, p;  // spam counts of W, the leaf, S and P
  bool condemned;
};

void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.name; }

class PruneRatioTest : public ::testing::TestWithParam<RatioCase> {};

TEST_P(PruneRatioTest, ProductsPast32BitsKeepTheirVerdict) {
  const RatioCase& c = GetParam();
  KZMnemora base(SmallRules(50000, 2));
  KZNeurons& s = base.NodeStore();
  const std::uint32_t X = 'x' + 1, Y = 'y' + 1, Z = 'z' + 1;
  std::uint32_t xy = s.NewNode(X, Y);
  std::uint32_t yz = s.NewNode(Y, Z);
  std::uint32_t xyz = s.NewNode(xy, yz);  // P = xy, S = yz, W = y
  auto set = [&](std::uint32_t n, std::uint32_t spam) {
    SetCounts(s, n, spam + 10, spam);  // equal non-spam counts: r2 is 1
  };
  set(X, 100);
  set(Y, c.w);
  set(xyz, c.b);
  set(yz, c.s);
  set(xy, c.p);
  s.Prune(kRootNode);
  EXPECT_EQ((s.Node(xyz).flags & kFlagCondemned) != 0, c.condemned) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Wide, PruneRatioTest,
    ::testing::Values(
        // (2^32 + 1) / (2^32 + 65537) is 1 within 0.1; wrapped, 1 / 65537.
        RatioCase{"nearly_one", 65536, 65536, 65536, 65537, true},
        // (2^32 + 1) / 1 is far from 1; wrapped, 1 / 1.
        RatioCase{"far_from_one", 65536, 65536, 0, 10, false}),
    [](const ::testing::TestParamInfo<RatioCase>& info) { return std::string(info.param.name); });

// A base of more than 200,000 live nodes takes both threshold adjustments of
// finishing. It is built by hand: every two-byte context with three children
// each; the counts of the two-byte contexts decide which children the
// threshold of each adjustment removes.
TEST(Finish, LargeBaseTakesBothThresholdAdjustments) {
  constexpr std::uint32_t kChildren = 3;
  KZMnemora base(SmallRules(kFixedNodes + 65536 * (1 + kChildren), 2));
  KZNeurons& s = base.NodeStore();
  for (std::uint32_t b = 1; b < kFixedNodes; ++b) SetCounts(s, b, 1000, 500);
  // Two-byte contexts "ac": first bytes below 64 are counted 22 times, which
  // survives threshold 20 but not 26; 64 to 79 are counted 27 times, which
  // survives 26 but not 28; the rest 200 times.
  std::vector<std::uint32_t> pair(65536);
  for (std::uint32_t a = 0; a < 256; ++a) {
    std::uint32_t count = a < 64 ? 22 : a < 80 ? 27 : 200;
    for (std::uint32_t c = 256; c-- > 0;) {
      pair[a * 256 + c] = s.NewNode(a + 1, c + 1);
      SetCounts(s, pair[a * 256 + c], count, count / 2);
    }
  }
  // Three-byte leaves "acd" that never occurred in spam: informative, so the
  // ratio test keeps them.
  for (std::uint32_t a = 0; a < 256; ++a) {
    for (std::uint32_t c = 0; c < 256; ++c) {
      for (std::uint32_t d = kChildren; d-- > 0;) SetCounts(s, s.NewNode(pair[a * 256 + c], pair[c * 256 + d]), 50, 0);
    }
  }
  const float L1 = static_cast<float>(kFixedNodes + 65536 * (1 + kChildren));  // 262,401
  const float L2 = L1 - 64 * 256 * kChildren;                                   // 213,249
  ASSERT_EQ(s.LiveCount(), static_cast<std::uint32_t>(L1));
  ASSERT_EQ(ScaledThreshold(L1, 20, 20), 26u);
  std::optional<std::uint32_t> fitted = LineFitThreshold(L1, 20, L2, 26, 26);
  ASSERT_TRUE(fitted.has_value());
  ASSERT_EQ(*fitted, 28u);

  base.Finish();
  EXPECT_TRUE(base.Finished());
  EXPECT_EQ(base.Header().threshold, 28u);
  EXPECT_EQ(s.Threshold(), 28u);
  EXPECT_EQ(base.NodeCount(), static_cast<std::uint32_t>(L2) - 16 * 256 * kChildren);  // 200,961
  EXPECT_EQ(base.Header().capacity, base.NodeCount());
  EXPECT_NO_THROW(base.NodeStore().Verify());
}

TEST(Finish, RestructureWritesEveryNodeOnceLevelByLevel) {
  KZMnemora base(SmallRules(50000, 2));
  KZNeurons& s = base.NodeStore();
  // Two chains "aaa..." to depth 20 and "bbb..." to depth 15.
  std::uint32_t a = 'a' + 1, b = 'b' + 1;
  for (int d = 2; d <= 20; ++d) a = s.NewNode(a, a);
  for (int d = 2; d <= 15; ++d) b = s.NewNode(b, b);
  std::uint32_t before = s.SlotsUsed();
  s.Restructure();
  ASSERT_EQ(s.SlotsUsed(), before);
  EXPECT_NO_THROW(s.Verify());
  std::vector<int> depths;
  for (std::uint32_t i = kFixedNodes; i < s.SlotsUsed(); ++i) depths.push_back(s.Node(i).depth);
  std::vector<int> expected;
  for (int d = 2; d <= 11; ++d) expected.insert(expected.end(), {d, d});  // breadth-first
  for (int d = 12; d <= 20; ++d) expected.push_back(d);                   // each depth-12 subtree whole
  for (int d = 12; d <= 15; ++d) expected.push_back(d);
  EXPECT_EQ(depths, expected);
  for (std::uint32_t i = kFixedNodes; i < s.SlotsUsed(); ++i) {
    const KZNode& n = s.Node(i);
    ASSERT_EQ(s.Node(n.parent).depth + 1, n.depth);
    ASSERT_EQ(s.Node(n.suffix).depth + 1, n.depth);
    ASSERT_EQ(s.Node(n.suffix).symbol, n.symbol);
  }
}

TEST(Finish, RestructureAfterASweepCompactsTheFreeSlots) {
  KZMnemora base(SmallRules(50000, 2));
  KZNeurons& s = base.NodeStore();
  std::uint32_t a = 'a' + 1;
  std::vector<std::uint32_t> chain;
  for (int d = 2; d <= 6; ++d) chain.push_back(a = s.NewNode(a, a));
  std::uint32_t c = s.NewNode('c' + 1, 'd' + 1);
  s.CondemnSubtree(chain[2]);  // depth 4 and below go
  EXPECT_EQ(s.Sweep(), 3u);
  std::uint32_t live = s.LiveCount();
  s.Restructure();
  EXPECT_EQ(s.SlotsUsed(), live);
  EXPECT_EQ(s.FreeCount(), 0u);
  EXPECT_NO_THROW(s.Verify());
  (void)c;
}

}  // namespace
