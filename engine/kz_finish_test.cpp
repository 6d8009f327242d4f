#include "engine/kz_finish.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_prepare.h"
#include "engine/kz_test_support.h"

namespace {

KZRules Rules(std::uint32_t capacity = 50000) {
  KZRules r;
  r.capacity = capacity;
  r.headerThreshold = 2;
  r.nodeThreshold = 2;
  return r;
}

void LearnText(KZMnemora& base, const std::string& t, bool spam) {
  KZPrepared p = PreprocessText(t.data(), static_cast<std::uint32_t>(t.size()));
  base.Learn(p.bytes.get(), p.length, spam, false);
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
  KZMnemora base(Rules());
  for (int pass = 0; pass < 3; ++pass) {
    if (pass) base.NextPass();
    for (unsigned i = 0; i < 20; ++i) {
      LearnText(base, kztest::SyntheticText(true, i), true);
      LearnText(base, kztest::SyntheticText(false, i), false);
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
  LearnText(base, "completely new words zyxwvu", true);
  EXPECT_EQ(s.SlotsUsed(), used);
}

TEST(Finish, PruneRemovesUnseenAndUninformativeNodes) {
  KZMnemora base(Rules());
  KZNeurons& s = base.NodeStore();
  auto set = [&](std::uint32_t n, std::uint32_t total, std::uint32_t spam) {
    s.Node(n).total = total;
    s.Node(n).spam = spam;
    s.Node(n).prevTotal = total;
  };
  const std::uint32_t X = 'x' + 1, Y = 'y' + 1, Z = 'z' + 1, W = 'w' + 1;
  std::uint32_t xy = s.NewNode(X, Y);
  std::uint32_t yz = s.NewNode(Y, Z);
  std::uint32_t xyz = s.NewNode(xy, yz);
  std::uint32_t wy = s.NewNode(W, Y);
  std::uint32_t wyz = s.NewNode(wy, yz);
  std::uint32_t zw = s.NewNode(Z, W);  // depth 2, seen now but not in the pass before
  set(Y, 20, 10);
  set(xy, 10, 5);
  set(yz, 20, 10);
  set(xyz, 10, 5);  // (10*5+1)/(10*5+1) = 1 in both classes: says nothing new
  set(wy, 10, 5);
  set(wyz, 10, 1);  // (10*1+1)/(10*5+1): informative, stays
  set(zw, 10, 5);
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

TEST(Finish, RestructureWritesEveryNodeOnceLevelByLevel) {
  KZMnemora base(Rules());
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
  KZMnemora base(Rules());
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
