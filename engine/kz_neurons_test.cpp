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

TEST(Neurons, NewBaseLayout) {
  KZMnemora base(SmallRules(1000, 2));
  KZNeurons& s = base.NodeStore();
  EXPECT_EQ(base.NodeCount(), kFixedNodes);
  EXPECT_EQ(s.Node(0).firstChild, 1u);
  EXPECT_EQ(s.Node(0).suffixHead, 256u);
  for (std::uint32_t b = 0; b < 256; ++b) {
    const KZNode& n = s.Node(b + 1);
    EXPECT_EQ(n.symbol, b);
    EXPECT_EQ(n.depth, 1);
    EXPECT_EQ(n.next, b < 255 ? b + 2 : 0u);
    EXPECT_EQ(n.suffixNext, b);
  }
  EXPECT_EQ(s.RootChildCount(), 256u);
  EXPECT_EQ(s.FreeCount(), 0u);
  EXPECT_NO_THROW(s.Verify());
  EXPECT_EQ(base.Header().pass, 1);
  EXPECT_EQ(base.Header().capacity, 1000u);
  EXPECT_EQ(base.Header().threshold, 2u);
}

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

TEST(Neurons, VerifyCatchesABrokenTree) {
  KZMnemora base(SmallRules(1000, 1));
  for (int i = 0; i < 4; ++i) Learn(base, "abcabc", i % 2 == 0);
  ASSERT_GT(base.NodeCount(), kFixedNodes);
  KZNeurons& s = base.NodeStore();
  s.Node(0).suffixNext += 1;                    // one slot unaccounted for
  try {
    s.Verify();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Error: Structure verification failure.");
  }
}

// The last node a walk of x's list tree visits: the last listed node, again
// and again, down to one with no list of its own.
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext>
std::uint32_t LastOfWalk(const KZNeurons& s, std::uint32_t x) {
  for (std::uint32_t c; (c = s.Node(x).*kHead) != 0; x = c) {
    while (s.Node(c).*kNext != 0) c = s.Node(c).*kNext;
  }
  return x;
}

// The fixed node of a byte learnt as it is.
std::uint32_t FixedNode(char byte) { return static_cast<std::uint8_t>(byte) + 1u; }

// The check walks each tree in parts, one below each node of the root's list;
// whatever a part meets, the verdict is the one walk's.
TEST(Neurons, VerifyFindsTreesBrokenWithinAndAcrossItsParts) {
  struct Case {
    const char* what;
    std::uint32_t (*breakIt)(KZNeurons& s);  // returns the node whose link it broke
  };
  const Case cases[] = {
      // The one walk ends at the root there, before the parts after it.
      {"the end of a part climbing to the root",
       [](KZNeurons& s) {
         std::uint32_t f = s.Node(kRootNode).suffixHead;
         while (s.Node(f).suffixHead == 0) f = s.Node(f).suffixNext;
         std::uint32_t y = LastOfWalk<&KZNode::suffixHead, &KZNode::suffixNext>(s, f);
         s.Node(y).suffix = kRootNode;
         return y;
       }},
      {"a part climbing into another one",
       [](KZNeurons& s) {
         std::uint32_t y = LastOfWalk<&KZNode::firstChild, &KZNode::next>(s, FixedNode('a'));
         s.Node(y).parent = s.Node(FixedNode('c')).firstChild;
         return y;
       }},
      {"the root's list cut short",
       [](KZNeurons& s) {
         s.Node(FixedNode('b')).next = 0;
         return s.Node(FixedNode('b')).firstChild;
       }},
      // The one walk climbs on from the list's last node, into the parts again.
      {"the root's last listed node climbing elsewhere",
       [](KZNeurons& s) {
         std::uint32_t last = s.Node(kRootNode).suffixHead;
         while (s.Node(last).suffixNext != 0) last = s.Node(last).suffixNext;
         s.Node(last).suffix = FixedNode('a');
         return s.Node(FixedNode('a')).suffixHead;
       }},
      {"a suffix list that loops",
       [](KZNeurons& s) {
         std::uint32_t y = LastOfWalk<&KZNode::suffixHead, &KZNode::suffixNext>(s, FixedNode('b'));
         s.Node(y).suffixHead = s.Node(s.Node(y).suffix).suffixHead;
         return y;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KZMnemora base(SmallRules(1000, 1));
    for (int i = 0; i < 4; ++i) Learn(base, "abcabd cab abc", i % 2 == 0);
    KZNeurons& s = base.NodeStore();
    ASSERT_NO_THROW(s.Verify());
    ASSERT_GE(s.Node(c.breakIt(s)).depth, 2) << "no deep node broken";
    try {
      s.Verify();
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Error: Structure verification failure.");
    }
  }
}

// Learns, pass after pass, until the store has filled and been swept within
// the pass, so that it has free slots and child lists scattered over the array.
void LearnUntilSwept(KZMnemora& base) {
  for (unsigned i = 0; i < 20000; ++i) {
    if (i % 300 == 299) base.NextPass();
    std::uint32_t threshold = base.Header().threshold;
    Learn(base, kztest::SyntheticText(i % 3 == 0, i), i % 2 == 0);  // both classes share texts
    if (base.Header().threshold != threshold && i % 300 < 290) {
      for (unsigned k = 1; k <= 5; ++k) Learn(base, kztest::SyntheticText(false, i + k), false);
      return;
    }
  }
  FAIL() << "the store never filled";
}

bool ChildListsLieSideBySide(const KZNeurons& s, std::uint32_t used) {
  for (std::uint32_t i = 0; i < used; ++i) {
    for (std::uint32_t c = s.Node(i).firstChild; c != 0 && s.Node(c).next != 0; c = s.Node(c).next) {
      if (s.Node(c).next != c + 1) return false;
    }
  }
  return true;
}

TEST(Neurons, NextPassPacksTheStoreAndKeepsEveryNode) {
  KZMnemora base(SmallRules(4000, 2));
  LearnUntilSwept(base);
  KZNeurons& s = base.NodeStore();
  ASSERT_GT(s.FreeCount(), 0u);
  ASSERT_FALSE(ChildListsLieSideBySide(s, base.NodeCount()));
  std::vector<KZNode> expected = kztest::CanonicalNodes(s, base.NodeCount());
  for (KZNode& n : expected) {  // what a new pass does to the counts
    n.prevTotal = n.total;
    n.total = n.spam = 0;
  }

  const std::uint32_t usedBefore = base.NodeCount();
  base.NextPass();
  const std::uint32_t used = base.NodeCount();
  EXPECT_EQ(used, expected.size()) << "free slots left in the store";
  for (std::uint32_t i = used; i < usedBefore; ++i) {
    const KZNode zero{};
    ASSERT_EQ(std::memcmp(&s.Node(i), &zero, kNodeBytes), 0) << "slot " << i << " past the packed end";
  }
  EXPECT_EQ(s.FreeCount(), 0u);
  std::vector<KZNode> after = kztest::CanonicalNodes(s, used);
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    ASSERT_EQ(std::memcmp(&after[k], &expected[k], kNodeBytes), 0) << "node " << k << " of the walk changed";
  }
  EXPECT_TRUE(ChildListsLieSideBySide(s, used));
  for (std::uint32_t i = kFixedNodes; i < used; ++i) {
    ASSERT_LT(s.Node(i).suffix, i) << "a node before its suffix";
    ASSERT_LT(s.Node(i).parent, i) << "a node before its parent";
  }
  // Level by level, each level in the order of a walk of the tree.
  for (std::uint32_t i = kFixedNodes + 1; i < used; ++i) {
    ASSERT_LE(s.Node(i - 1).depth, s.Node(i).depth) << "slot " << i << " in a shorter level than the one before";
  }
  std::vector<std::uint32_t> lastOfLevel(kMaxDepth, 0);
  for (std::uint32_t c : kztest::WalkOrder(s)) {
    std::uint32_t d = s.Node(c).depth;
    ASSERT_GT(c, lastOfLevel[d]) << "node " << c << " out of the walk's order in level " << d;
    lastOfLevel[d] = c;
  }
  EXPECT_NO_THROW(s.Verify());
}

TEST(Neurons, CompactSqueezesOutTheFreeSlotsAndKeepsNodesCountsAndOrder) {
  KZMnemora base(SmallRules(4000, 2));
  LearnUntilSwept(base);
  KZNeurons& s = base.NodeStore();
  ASSERT_GT(s.FreeCount(), 0u);
  const std::uint32_t usedBefore = base.NodeCount();
  std::vector<KZNode> expected = kztest::CanonicalNodes(s, usedBefore);
  std::vector<KZNode> inUse;  // the records in use, in array order
  for (std::uint32_t i = 0; i < usedBefore; ++i) {
    if (i < kFixedNodes || s.Node(i).depth != 0) inUse.push_back(s.Node(i));
  }

  s.Compact();
  const std::uint32_t used = base.NodeCount();
  EXPECT_EQ(used, expected.size()) << "free slots left in the store";
  EXPECT_EQ(s.FreeCount(), 0u);
  for (std::uint32_t i = used; i < usedBefore; ++i) {
    const KZNode zero{};
    ASSERT_EQ(std::memcmp(&s.Node(i), &zero, kNodeBytes), 0) << "slot " << i << " past the packed end";
  }
  std::vector<KZNode> after = kztest::CanonicalNodes(s, used);
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    ASSERT_EQ(std::memcmp(&after[k], &expected[k], kNodeBytes), 0) << "node " << k << " of the walk changed";
  }
  ASSERT_EQ(inUse.size(), used);
  for (std::uint32_t i = 0; i < used; ++i) {
    const KZNode& n = s.Node(i);
    const KZNode& was = inUse[i];
    ASSERT_TRUE(n.depth == was.depth && n.symbol == was.symbol && n.total == was.total && n.spam == was.spam &&
                n.prevTotal == was.prevTotal)
        << "node " << i << " is not the " << i << "th node in use before";
  }
  EXPECT_NO_THROW(s.Verify());
}

// A broken tree is refused before any record moves, by either way of packing.
TEST(Neurons, PackingRefusesABrokenTreeAndMovesNothing) {
  struct Case {
    const char* what;
    void (*breakIt)(KZNeurons& s, std::uint32_t node, std::uint32_t used);
  };
  const Case cases[] = {
      {"a suffix past the slots in use", [](KZNeurons& s, std::uint32_t n, std::uint32_t used) { s.Node(n).suffix = used + 3; }},
      {"a link to a free slot",
       [](KZNeurons& s, std::uint32_t n, std::uint32_t) { s.Node(n).suffixHead = s.Node(kRootNode).next; }},
      {"a child list that loops",
       [](KZNeurons& s, std::uint32_t n, std::uint32_t) { s.Node(n).next = s.Node(s.Node(n).parent).firstChild; }},
  };
  struct Packing {
    const char* what;
    void (KZNeurons::*pack)();
    bool walksTheTree;  // a loop in the lists is found only by a walk of them
  };
  const Packing packings[] = {{"relayout", &KZNeurons::Relayout, true}, {"compact", &KZNeurons::Compact, false}};
  for (const Packing& p : packings) {
    for (const Case& c : cases) {
      if (!p.walksTheTree && std::strcmp(c.what, "a child list that loops") == 0) continue;
      SCOPED_TRACE(std::string(p.what) + ": " + c.what);
      KZMnemora base(SmallRules(4000, 2));
      LearnUntilSwept(base);
      KZNeurons& s = base.NodeStore();
      const std::uint32_t used = base.NodeCount();
      ASSERT_GT(s.FreeCount(), 0u);
      for (std::uint32_t i = 0; i < used; ++i) s.Node(i).total = s.Node(i).spam = 0;  // as a new pass has them
      std::uint32_t node = used - 1;
      while (s.Node(node).depth < 3 || s.Node(node).next == 0) --node;  // a deep node with a next sibling
      c.breakIt(s, node, used);
      std::vector<KZNode> before(s.Nodes(), s.Nodes() + used);
      try {
        (s.*p.pack)();
        ADD_FAILURE() << "no failure";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: Structure verification failure.");
      }
      EXPECT_EQ(base.NodeCount(), used);
      EXPECT_EQ(std::memcmp(s.Nodes(), before.data(), std::size_t{used} * kNodeBytes), 0) << "records changed";
    }
  }
}

}  // namespace
