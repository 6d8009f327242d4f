// The node store itself: a new store's fixed nodes.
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

}  // namespace
