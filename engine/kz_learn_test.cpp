// Learning: counting, growing where allowed, making room, frozen stores, passes.
#include "engine/kz_neurons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/kz_format.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_rules.h"
#include "engine/kz_test_support.h"

namespace {

using kztest::Learn;
using kztest::SmallRules;

TEST(Neurons, OneByteTextCountsItsNodeAndTheRootOnce) {
  KZMnemora base(SmallRules(1000, 2));
  Learn(base, "q", false);
  EXPECT_EQ(base.NodeStore().Node('q' + 1).total, 1u);
  EXPECT_EQ(base.NodeStore().Node('q' + 1).spam, 0u);
  EXPECT_EQ(base.NodeStore().Node(0).total, 1u);
  Learn(base, "q", true);
  EXPECT_EQ(base.NodeStore().Node('q' + 1).total, 2u);
  EXPECT_EQ(base.NodeStore().Node('q' + 1).spam, 1u);
  EXPECT_EQ(base.NodeStore().Node(0).spam, 1u);
  EXPECT_EQ(base.Header().docCount, 2u);
  EXPECT_EQ(base.Header().byteCount, 2u);
}

TEST(Neurons, GrowsOnlyWhereTheShorterContextIsMixedAndFrequent) {
  KZMnemora base(SmallRules(1000, 2));
  Learn(base, "xy", false);
  Learn(base, "xy", true);  // "x" reached the threshold, but "y" is not yet mixed
  EXPECT_EQ(base.NodeCount(), kFixedNodes);
  Learn(base, "xy", true);  // now "y" has been seen in both classes
  ASSERT_EQ(base.NodeCount(), kFixedNodes + 1);
  const KZNode& n = base.NodeStore().Node(kFixedNodes);
  EXPECT_EQ(n.parent, std::uint32_t{'x'} + 1);
  EXPECT_EQ(n.suffix, std::uint32_t{'y'} + 1);
  EXPECT_EQ(n.symbol, 'y');
  EXPECT_EQ(n.depth, 2);
  EXPECT_EQ(base.NodeStore().Node('x' + 1).firstChild, kFixedNodes);
  EXPECT_NO_THROW(base.NodeStore().Verify());
}

TEST(Neurons, UnlearningStopsAtZeroAndKeepsSpamWithinTotal) {
  KZMnemora base(SmallRules(1000, 2));
  Learn(base, "hello", true, true);
  Learn(base, "hello", false, true);
  for (std::uint32_t i = 0; i < base.NodeCount(); ++i) {
    ASSERT_EQ(base.NodeStore().Node(i).total, 0u) << i;
    ASSERT_EQ(base.NodeStore().Node(i).spam, 0u) << i;
  }
  // A spam text unlearned as non-spam must not leave spam above total.
  Learn(base, "zz", true);
  Learn(base, "zz", false, true);
  for (std::uint32_t i = 0; i < base.NodeCount(); ++i) {
    const KZNode& n = base.NodeStore().Node(i);
    ASSERT_LE(n.spam, n.total) << i;
  }
  EXPECT_EQ(base.NodeStore().Node('z' + 1).total, 2u);
}

class FullStoreTest : public ::testing::TestWithParam<std::pair<std::uint32_t, std::uint32_t>> {};

TEST_P(FullStoreTest, ThresholdGrowsByHalfAtLeastOne) {
  // A store with room for the fixed nodes only is full from the start.
  KZMnemora base(SmallRules(kFixedNodes, GetParam().first));
  Learn(base, "a", false);
  EXPECT_EQ(base.Header().threshold, GetParam().second);
  EXPECT_EQ(base.NodeStore().Threshold(), GetParam().second);
  EXPECT_EQ(base.NodeCount(), kFixedNodes);
}

INSTANTIATE_TEST_SUITE_P(Steps, FullStoreTest,
                         ::testing::Values(std::pair{1u, 2u}, std::pair{10u, 15u}, std::pair{3u, 4u},
                                           std::pair{0xFFFFFFF0u, 0xFFFFFFFFu}));

TEST(Neurons, FullStoreSweepsRareSubtreesAndReusesTheirSlots) {
  KZMnemora base(SmallRules(2000, 1));
  std::string text;
  for (int i = 0; i < 40; ++i) text += static_cast<char>('a' + (i * 7) % 26);
  for (int i = 0; i < 6; ++i) Learn(base, text, i % 2 == 0);
  std::uint32_t used = base.NodeCount();
  ASSERT_GT(used, kFixedNodes + 20);
  KZNeurons& s = base.NodeStore();
  // Condemn everything below depth 2 with a threshold no node reaches.
  s.SetThreshold(0xFFFFFFFFu);
  s.Condemn(kRootNode);
  std::uint32_t condemned = base.Header().condemnedCount;
  EXPECT_GT(condemned, 0u);
  std::uint32_t freed = s.Sweep();
  EXPECT_EQ(freed, condemned);
  EXPECT_EQ(base.Header().condemnedCount, 0u);
  EXPECT_EQ(s.FreeCount(), freed);
  EXPECT_EQ(s.LiveCount(), used - freed);
  // The free list runs in ascending slot order and is used first.
  std::uint32_t head = s.Node(0).next;
  for (std::uint32_t x = head; s.Node(x).next != 0; x = s.Node(x).next) ASSERT_LT(x, s.Node(x).next);
  EXPECT_EQ(s.AllocNode(), head);
  EXPECT_EQ(base.NodeCount(), used);
}

TEST(Neurons, FrozenBaseLearnsWithoutGrowing) {
  KZMnemora base(SmallRules(1000, 1));
  for (int i = 0; i < 4; ++i) Learn(base, "abcabc", i % 2 == 0);
  std::uint32_t used = base.NodeCount();
  std::uint32_t docs = base.Header().docCount;
  base.Header().frozen = 1;
  std::uint32_t rootTotal = base.NodeStore().Node(0).total;
  for (int i = 0; i < 4; ++i) Learn(base, "abcabcxyz", i % 2 == 0);
  EXPECT_EQ(base.NodeCount(), used);
  EXPECT_EQ(base.Header().docCount, docs);
  EXPECT_EQ(base.NodeStore().Node(0).total, rootTotal + 36);
}

TEST(Neurons, DepthLimit) {
  KZMnemora base(SmallRules(1000, 1));
  KZNeurons& s = base.NodeStore();
  // The context "aaa...a": parent and suffix are both the context one shorter.
  std::uint32_t chain[kMaxDepth + 1] = {};
  chain[1] = 'a' + 1;
  for (std::uint32_t d = 2; d < kMaxDepth; ++d) {
    chain[d] = s.NewNode(chain[d - 1], chain[d - 1]);
    ASSERT_EQ(s.Node(chain[d]).depth, d);
  }
  std::uint32_t deepest = chain[kMaxDepth - 1];
  s.Node(deepest).total = 2;
  s.Node(deepest).spam = 1;
  std::uint32_t used = base.NodeCount();
  EXPECT_EQ(s.StepGrow(deepest, 'a'), deepest);  // depth 511 gets no child
  EXPECT_EQ(base.NodeCount(), used);
  EXPECT_NO_THROW(s.Verify());
}

TEST(Neurons, NextPassKeepsTotalsAsPreviousPass) {
  KZMnemora base(SmallRules(1000, 2));
  Learn(base, "mm", true);
  base.NextPass();
  EXPECT_EQ(base.Header().pass, 2);
  EXPECT_EQ(base.Header().docCount, 0u);
  EXPECT_EQ(base.NodeStore().Node('m' + 1).prevTotal, 2u);
  EXPECT_EQ(base.NodeStore().Node('m' + 1).total, 0u);
  EXPECT_EQ(base.NodeStore().Node('m' + 1).spam, 0u);
  EXPECT_EQ(base.Histogram().Bucket(1).sumTotal, 2u);
  EXPECT_EQ(base.Histogram().Bucket(1).nodeCount, 256u);
}

}  // namespace
