#include "training/balance.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct BalanceCase {
  int spam, nonSpam, samples;
  bool ok;
  int docs, sampleSpams;
  float ratio, spamFactor;
};

TEST(Balance, SpamSideIsToppedUpAndCapped) {
  const BalanceCase cases[] = {
      {3, 3, 50, true, 3, 0, 1.0f, 1.0f},        // equal: no sample spam, file ignored
      {2, 6, 1, true, 3, 1, 2.0f, 1.0f},         // one sample
      {4, 2, 50, true, 2, 0, 1.0f, 2.0f},        // more spam: only N are learned
      {10, 100, 500, true, 100, 90, 1.0f, 1.0f}, // top-up capped at N - S
      {10, 100, 20, true, 30, 20, 100.0f / 30.0f, 1.0f},
      {0, 100, 100, true, 100, 100, 1.0f, 1.0f}, // sample spam only
      {0, 100, 0, false, 0, 0, 0, 0},            // nothing on the spam side
      {0, 100, -7, false, 0, 0, 0, 0},           // a negative count adds nothing
      {0, 0, 10, false, 0, 0, 0, 0},             // no division by zero
      {5, 0, 10, false, 0, 0, 0, 0},
  };
  for (const BalanceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spam << " spam, " << c.nonSpam << " non-spam, "
                                    << c.samples << " samples");
    std::optional<TrainingBalance> b = BalanceSides(c.spam, c.nonSpam, c.samples);
    ASSERT_EQ(b.has_value(), c.ok);
    if (!b) continue;
    EXPECT_EQ(b->spamDocuments, c.docs);
    EXPECT_EQ(b->sampleSpams, c.sampleSpams);
    EXPECT_LE(b->spamDocuments, c.nonSpam);
    EXPECT_FLOAT_EQ(b->ratio, c.ratio);
    EXPECT_FLOAT_EQ(b->spamFactor, c.spamFactor);
    EXPECT_FLOAT_EQ(b->nonSpamFactor, 1.0f);
  }
}

TEST(Balance, StoredIntoTheStatusRecord) {
  _TrainingStatusStruct s;
  StoreBalance(s, *BalanceSides(2, 6, 1));
  EXPECT_EQ(s.spamCount, 3);
  EXPECT_EQ(s.sampleSpamUsed, 1);
  EXPECT_FLOAT_EQ(s.ratio, 2.0f);
}

// Items taken by a walk over `items` items with the given choice.
std::vector<int> Taken(int toUse, int available, int items) {
  float quota = ThinningQuota(toUse, available);
  std::vector<int> taken;
  for (int seen = 1; seen <= items; ++seen) {
    if (TakesItem(static_cast<int>(taken.size()), toUse, seen, quota)) taken.push_back(seen);
  }
  return taken;
}

TEST(Balance, ThinningTakesEvenlyUpToTheChoice) {
  EXPECT_EQ(Taken(5, 10, 10), (std::vector<int>{1, 3, 5, 7, 9}));
  EXPECT_EQ(Taken(4, 4, 10), (std::vector<int>{1, 2, 3, 4}));
  // The stored float 1/3 lies a hair above 1/3, so 1/3 and 2/6 still pass the
  // double-precision test.
  EXPECT_EQ(Taken(3, 9, 9), (std::vector<int>{1, 3, 6}));
  // Nothing counted on the side: no quota, nothing taken, no division by zero.
  EXPECT_EQ(ThinningQuota(10, 0), 0.0f);
  EXPECT_TRUE(Taken(10, 0, 5).empty());
  EXPECT_TRUE(Taken(0, 5, 5).empty());
}

std::string Order(int spam, int nonSpam, int samples, _TrainingStatusStruct& s) {
  StoreBalance(s, *BalanceSides(spam, nonSpam, samples));
  s.nonSpamCount = nonSpam;
  std::string order;
  auto add = [&order](const std::string& step) { order += (order.empty() ? "" : " ") + step; };
  PassSteps steps{[&](int i) { add(std::string("S").append(std::to_string(i))); }, [&] { add("X"); },
                  [&](int j) { add(std::string("N").append(std::to_string(j))); }};
  EXPECT_TRUE(RunInterleavedPass(s, spam, steps));
  return order;
}

TEST(Balance, PassInterleavesStartingWithNonSpam) {
  struct Case {
    int spam, nonSpam, samples;
    const char* order;
  };
  const Case cases[] = {
      {3, 3, 0, "N0 S0 N1 S1 N2 S2"},
      {2, 6, 1, "N0 N1 S0 N2 N3 S1 N4 N5 X"},
      {4, 2, 0, "N0 S0 N1 S1"},
      {0, 3, 3, "N0 X N1 X N2 X"},
  };
  for (const Case& c : cases) {
    _TrainingStatusStruct s;
    EXPECT_EQ(Order(c.spam, c.nonSpam, c.samples, s), c.order);
    EXPECT_EQ(s.spamDone, s.spamCount.load());
    EXPECT_EQ(s.nonSpamDone, c.nonSpam);
    EXPECT_EQ(s.learningStarted, 1);
  }
}

TEST(Balance, PassStopsAtACancel) {
  _TrainingStatusStruct s;
  StoreBalance(s, *BalanceSides(3, 3, 0));
  s.nonSpamCount = 3;
  int steps = 0;
  PassSteps pass{[&](int) { ++steps; }, [] {}, [&](int j) {
                   ++steps;
                   if (j == 1) g_TrainingCancel = 1;
                 }};
  EXPECT_FALSE(RunInterleavedPass(s, 3, pass));
  g_TrainingCancel = 0;
  EXPECT_EQ(steps, 3);  // N0 S0 N1, then the cancel is seen
  EXPECT_EQ(s.nonSpamDone, 2);
}

}  // namespace
