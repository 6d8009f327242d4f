// Deferred counts against counting every suffix chain in full: two bases learn
// the same texts, one with deferring turned off, and must hold the same bytes
// at every point where their records are read, through fills, sweeps, passes
// and finishing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/kz_format.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_neurons_internal.h"
#include "engine/kz_rules.h"
#include "engine/kz_test_support.h"

namespace {

using kztest::Learn;
using kztest::SmallRules;

// Texts that make deep and wide trees alike: random bytes of a small alphabet,
// long runs of one byte, a pattern repeated with mutations, and mail-like text.
std::string MakeText(std::mt19937& rng, int kind) {
  std::uniform_int_distribution<int> len(0, 400);
  std::string t;
  int n = len(rng);
  switch (kind % 4) {
    case 0: {
      std::uniform_int_distribution<int> alphabet(2, 6);
      int a = alphabet(rng);
      for (int i = 0; i < n; ++i) t += static_cast<char>('a' + rng() % a);
      break;
    }
    case 1:
      t.assign(static_cast<std::size_t>(n), static_cast<char>(rng() % 3 == 0 ? 0 : 'x'));
      if (n > 4) t[static_cast<std::size_t>(n / 2)] = 'y';
      break;
    case 2: {
      std::string unit = "abcab";
      for (int i = 0; i < n; ++i) t += unit[static_cast<std::size_t>(i) % unit.size()];
      for (int k = 0; k < 3 && n > 0; ++k) t[rng() % static_cast<unsigned>(n)] = static_cast<char>(rng() % 256);
      break;
    }
    default:
      t = kztest::SyntheticText(rng() % 2 == 0, static_cast<unsigned>(rng()));
      break;
  }
  return t;
}

// The whole node array and header of each base, byte for byte.
void ExpectSame(KZMnemora& deferred, KZMnemora& full, const std::string& where) {
  ASSERT_EQ(deferred.NodeCount(), full.NodeCount()) << where;
  const std::size_t bytes = std::size_t{deferred.NodeCount()} * kNodeBytes;
  const KZNode* a = deferred.NodeStore().Nodes();
  const KZNode* b = full.NodeStore().Nodes();
  if (std::memcmp(a, b, bytes) != 0) {
    for (std::uint32_t i = 0; i < deferred.NodeCount(); ++i) {
      ASSERT_EQ(std::memcmp(&a[i], &b[i], kNodeBytes), 0)
          << where << ": node " << i << " total " << a[i].total << " / " << b[i].total << ", spam " << a[i].spam
          << " / " << b[i].spam << ", flags " << int{a[i].flags} << " / " << int{b[i].flags};
    }
  }
  ASSERT_EQ(std::memcmp(&deferred.Header(), &full.Header(), kHeaderBytes), 0) << where;
}

struct Case {
  const char* name;
  std::uint32_t capacity;
  std::uint32_t threshold;
  unsigned seed;
  int compareEvery;  // texts between comparisons; 0: only at each pass's end
  bool fills;        // the store fills and is swept
};

class DeferredCounts : public testing::TestWithParam<Case> {};

TEST_P(DeferredCounts, EqualCountingEveryChain) {
  const Case& c = GetParam();
  KZMnemora deferred(SmallRules(c.capacity, c.threshold));
  KZMnemora full(SmallRules(c.capacity, c.threshold));
  full.NodeStore().AllowDeferring(false);
  std::mt19937 rng(c.seed);
  std::vector<std::pair<std::string, bool>> texts;
  for (int i = 0; i < 120; ++i) texts.emplace_back(MakeText(rng, i), rng() % 3 == 0);
  bool everDeferred = false;
  for (int pass = 0; pass < 4; ++pass) {
    deferred.NextPass();
    full.NextPass();
    int n = 0;
    for (const auto& [text, spam] : texts) {
      Learn(deferred, text, spam);
      Learn(full, text, spam);
      everDeferred = everDeferred || deferred.NodeStore().CountsDeferred();
      ASSERT_FALSE(full.NodeStore().CountsDeferred());
      if (c.compareEvery != 0 && ++n % c.compareEvery == 0) {
        ExpectSame(deferred, full, "pass " + std::to_string(pass) + " text " + std::to_string(n));
      }
    }
    ExpectSame(deferred, full, "end of pass " + std::to_string(pass));
  }
  // Past what a capped total holds learning counts every chain.
  EXPECT_EQ(everDeferred, c.threshold <= kLargestCap);
  EXPECT_EQ(deferred.Header().threshold > c.threshold, c.fills);
  deferred.Finish();
  full.Finish();
  ExpectSame(deferred, full, "finished");
  std::string probe = texts[0].first + texts[1].first;
  float s1 = 0, h1 = 0, s2 = 0, h2 = 0;
  if (!probe.empty()) {
    auto p = reinterpret_cast<const std::uint8_t*>(probe.data());
    auto len = static_cast<std::uint32_t>(probe.size());
    EXPECT_EQ(deferred.Classify(p, len, &s1, &h1), full.Classify(p, len, &s2, &h2));
    EXPECT_EQ(std::memcmp(&s1, &s2, sizeof s1), 0);
    EXPECT_EQ(std::memcmp(&h1, &h2, sizeof h1), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DeferredCounts,
    testing::Values(Case{"roomy", 200000, 2, 1, 0, false}, Case{"roomyLooked", 200000, 2, 2, 7, false},
                    // Small stores fill again and again: the threshold climbs.
                    Case{"fills", 3000, 2, 3, 0, true}, Case{"fillsLooked", 3000, 2, 4, 5, true},
                    Case{"fillsOften", 600, 1, 5, 0, true}, Case{"fillsOftenLooked", 600, 1, 6, 3, true},
                    Case{"highThreshold", 20000, 40, 7, 0, false}, Case{"zeroThreshold", 20000, 0, 8, 11, false},
                    Case{"thresholdAtTheCap", 20000, 0xFFFF, 10, 13, false},
                    Case{"thresholdPastTheCap", 20000, 0x10000, 11, 0, false}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// What a full store does to deferring: it goes on as making room raises the
// threshold, far past the 31 that capped totals kept in the flags once held,
// and the counts stay those of counting every chain.
TEST(DeferredCounts, FillsKeepDeferringAsTheThresholdClimbs) {
  KZMnemora deferred(SmallRules(700, 2));
  KZMnemora full(SmallRules(700, 2));
  full.NodeStore().AllowDeferring(false);
  std::mt19937 rng(9);
  bool deferredPast31 = false;
  for (int i = 0; i < 2000 && deferred.Header().threshold <= 200; ++i) {
    std::string t = MakeText(rng, i % 2 == 0 ? 0 : 3);
    Learn(deferred, t, i % 3 == 0);
    Learn(full, t, i % 3 == 0);
    deferredPast31 = deferredPast31 || (deferred.Header().threshold > 31 && deferred.NodeStore().CountsDeferred());
    if (i % 50 == 0) ExpectSame(deferred, full, "text " + std::to_string(i));
  }
  ASSERT_GT(deferred.Header().threshold, 200u);
  EXPECT_TRUE(deferredPast31);
  EXPECT_TRUE(deferred.NodeStore().CountsDeferred());
  ExpectSame(deferred, full, "threshold past 200");
}

// Records read or written between texts, a threshold changed by hand, a
// text unlearned from a growing base and counts made up by hand: each leaves
// the counts exact, and learning after them still matches.
TEST(DeferredCounts, HandlingBetweenTextsKeepsThemEqual) {
  KZMnemora deferred(SmallRules(5000, 2));
  KZMnemora full(SmallRules(5000, 2));
  full.NodeStore().AllowDeferring(false);
  std::mt19937 rng(10);
  auto both = [&](const std::string& t, bool spam, bool unlearn = false) {
    Learn(deferred, t, spam, unlearn);
    Learn(full, t, spam, unlearn);
  };
  for (int i = 0; i < 40; ++i) both(MakeText(rng, i), i % 2 == 0);
  ASSERT_TRUE(deferred.NodeStore().CountsDeferred());
  ExpectSame(deferred, full, "read");
  EXPECT_FALSE(deferred.NodeStore().CountsDeferred());
  for (int i = 0; i < 20; ++i) both(MakeText(rng, i), i % 3 == 0);
  EXPECT_TRUE(deferred.NodeStore().CountsDeferred());
  deferred.Header().threshold = 5;
  full.Header().threshold = 5;
  for (int i = 0; i < 20; ++i) both(MakeText(rng, i), i % 3 == 0);
  ExpectSame(deferred, full, "threshold raised by hand");
  both("abcabcabc", true, true);
  both("xxxxxyxxxx", false, true);
  for (int i = 0; i < 20; ++i) both(MakeText(rng, i), i % 2 == 1);
  ExpectSame(deferred, full, "unlearned");
  // A child counting more than its suffix: no sums of learning, so deferring
  // must not take them apart.
  std::uint32_t deep = 0;
  for (std::uint32_t i = kFixedNodes; i < deferred.NodeCount() && deep == 0; ++i) {
    if (deferred.NodeStore().Node(i).depth >= 2) deep = i;
  }
  ASSERT_NE(deep, 0u);
  for (KZMnemora* b : {&deferred, &full}) {
    b->NodeStore().Node(deep).total += 1000;
    b->NodeStore().Node(deep).spam += 10;
  }
  for (int i = 0; i < 20; ++i) both(MakeText(rng, i), i % 2 == 0);
  EXPECT_FALSE(deferred.NodeStore().CountsDeferred());
  ExpectSame(deferred, full, "counts made up");
  deferred.NextPass();
  full.NextPass();
  for (int i = 0; i < 20; ++i) both(MakeText(rng, i), i % 2 == 0);
  EXPECT_TRUE(deferred.NodeStore().CountsDeferred());
  ExpectSame(deferred, full, "next pass");
}

// No deferred bit is left in a record that anything reads.
TEST(DeferredCounts, SettledRecordsKeepOnlyTheCondemnedFlag) {
  KZMnemora base(SmallRules(5000, 2));
  std::mt19937 rng(11);
  for (int i = 0; i < 60; ++i) Learn(base, MakeText(rng, i), i % 2 == 0);
  ASSERT_TRUE(base.NodeStore().CountsDeferred());
  for (std::uint32_t i = 0; i < base.NodeCount(); ++i) ASSERT_EQ(base.NodeStore().Node(i).flags & ~kFlagCondemned, 0) << i;
}

// A store with room for the fixed nodes only is full at a text's first byte:
// making room there once per byte, whether or not it turns deferring off.
TEST(DeferredCounts, AStoreFullAtATextsFirstByteMakesRoomOnce) {
  KZMnemora deferred(SmallRules(kFixedNodes, 4));
  KZMnemora full(SmallRules(kFixedNodes, 4));
  full.NodeStore().AllowDeferring(false);
  for (const char* t : {"abcde", "xyz"}) {
    Learn(deferred, t, true);
    Learn(full, t, true);
  }
  EXPECT_EQ(deferred.Header().threshold, full.Header().threshold);
  ExpectSame(deferred, full, "always full");
}

}  // namespace
