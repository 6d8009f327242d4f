// The structure check: broken trees found, whole or in parts.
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

}  // namespace
