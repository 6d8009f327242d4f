// Packing between passes and compaction after a sweep.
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

// Learns, pass after pass, until the store has filled and been swept within
// the pass, so that it has free slots and child lists scattered over the array.
// A first pass packs the store where it makes room: the sweep comes in a
// later one.
void LearnUntilSwept(KZMnemora& base) {
  Learn(base, kztest::SyntheticText(false, 0), false);
  base.NextPass();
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

// Where a first pass makes room it packs the store, counts and all, and goes
// on from the context it had reached: it then learns exactly as a store that
// keeps its swept slots scattered, through fills, passes and finishing.
TEST(Neurons, AFirstPassPacksWhereItMakesRoomAndLearnsAsWithout) {
  KZMnemora packed(SmallRules(4000, 2));
  KZMnemora scattered(SmallRules(4000, 2));
  scattered.NodeStore().AllowPackingWhileLearning(false);
  auto same = [&](const std::string& where) {
    std::vector<KZNode> a = kztest::CanonicalNodes(packed.NodeStore(), packed.NodeCount());
    std::vector<KZNode> b = kztest::CanonicalNodes(scattered.NodeStore(), scattered.NodeCount());
    ASSERT_EQ(a.size(), b.size()) << where;
    for (std::size_t k = 0; k < a.size(); ++k) {
      ASSERT_EQ(std::memcmp(&a[k], &b[k], kNodeBytes), 0) << where << ": node " << k << " of the walk";
    }
    ASSERT_EQ(std::memcmp(&packed.Header().threshold, &scattered.Header().threshold, sizeof(std::uint32_t)), 0);
  };
  bool packedAtAFill = false;
  for (unsigned i = 0; i < 1500; ++i) {
    if (i % 500 == 499) {
      packed.NextPass();
      scattered.NextPass();
    }
    const std::uint32_t threshold = packed.Header().threshold;
    // A text that fills the store part of the way through goes on after the
    // packing from where it was.
    std::string text = kztest::SyntheticText(i % 3 == 0, i) + kztest::SyntheticText(i % 2 == 0, i + 7);
    Learn(packed, text, i % 2 == 0);
    Learn(scattered, text, i % 2 == 0);
    if (i < 499 && packed.Header().threshold != threshold && !packedAtAFill) {
      packedAtAFill = true;
      // Packed at the fill: the sweep's free slots are gone.
      EXPECT_EQ(packed.NodeStore().FreeCount(), 0u);
      EXPECT_GT(scattered.NodeStore().FreeCount(), 0u);
      same("text " + std::to_string(i));
    }
    if (i % 100 == 0) same("text " + std::to_string(i));
  }
  ASSERT_TRUE(packedAtAFill) << "the first pass never filled the store";
  same("the last pass");
  packed.Finish();
  scattered.Finish();
  ASSERT_EQ(packed.NodeCount(), scattered.NodeCount());
  EXPECT_EQ(std::memcmp(packed.NodeStore().Nodes(), scattered.NodeStore().Nodes(),
                        std::size_t{packed.NodeCount()} * kNodeBytes),
            0)
      << "the finished bases differ";
  EXPECT_EQ(std::memcmp(&packed.Header(), &scattered.Header(), kHeaderBytes), 0);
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
