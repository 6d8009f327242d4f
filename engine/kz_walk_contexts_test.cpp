// The contexts found by several walkers at once are those of one walk of
// Step after another, whatever the text: walkers that agree soon, walkers that
// never agree (long runs, where a context remembers how long the run is),
// texts shorter and longer than a chunk.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_rules.h"
#include "engine/kz_test_support.h"

namespace {

using kztest::Learn;

// With the run notes prepared, as an opened base has them, and without.
class WalkContexts : public testing::TestWithParam<bool> {
 protected:
  static KZMnemora* Train() {
    auto* base = new KZMnemora(kztest::SmallRules(300000, 2));
    for (int pass = 0; pass < 3; ++pass) {
      base->NextPass();
      for (unsigned i = 0; i < 150; ++i) {
        Learn(*base, kztest::SyntheticText(i % 3 == 0, i), i % 3 == 0);
        Learn(*base, std::string(40 + i % 30, 'a') + "b" + std::string(i % 7, 'a'), i % 2 == 0);
      }
    }
    base->Finish();
    return base;
  }
  static void SetUpTestSuite() {
    plain_ = Train();
    prepared_ = Train();
    prepared_->NodeStore().PrepareFrozen();
  }
  static void TearDownTestSuite() {
    delete plain_;
    delete prepared_;
  }
  const KZNeurons& Store() const { return (GetParam() ? prepared_ : plain_)->NodeStore(); }

  // One walk, one Step after another.
  std::vector<std::uint32_t> OneWalk(const std::string& t, std::uint32_t first) const {
    std::vector<std::uint32_t> out{first};
    for (std::size_t i = 1; i < t.size(); ++i) {
      out.push_back(Store().Step(out.back(), static_cast<std::uint8_t>(t[i])));
    }
    return out;
  }
  std::vector<std::uint32_t> Walkers(const std::string& t, std::uint32_t first) const {
    std::vector<std::uint32_t> out;
    std::uint32_t expect = 0;
    Store().ForEachContext(reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::uint32_t>(t.size()),
                           first, [&](std::uint32_t i, std::uint32_t c) {
                             EXPECT_EQ(i, expect++);
                             out.push_back(c);
                           });
    return out;
  }

  static KZMnemora* plain_;
  static KZMnemora* prepared_;
};

KZMnemora* WalkContexts::plain_ = nullptr;
KZMnemora* WalkContexts::prepared_ = nullptr;

INSTANTIATE_TEST_SUITE_P(RunNotes, WalkContexts, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Prepared" : "Plain"; });

TEST_P(WalkContexts, AgreeWithOneWalk) {
  std::mt19937 rng(3);
  std::vector<std::string> texts;
  for (std::size_t n : {1, 2, 255, 256, 511, 1024, 1025, 4096, 4097, 9000, 20000}) {
    std::string mail;
    for (unsigned k = 0; mail.size() < n; ++k) mail += kztest::SyntheticText(k % 2 == 0, k + 1000);
    mail.resize(n);
    texts.push_back(mail);
    std::string runs;
    while (runs.size() < n) runs += std::string(1 + rng() % 300, 'a') + "b";
    runs.resize(n);
    texts.push_back(runs);
    texts.push_back(std::string(n, 'a'));
    std::string noise;
    for (std::size_t i = 0; i < n; ++i) noise += static_cast<char>(rng() % 256);
    texts.push_back(noise);
  }
  for (const std::string& t : texts) {
    for (std::uint32_t first : {std::uint32_t{static_cast<std::uint8_t>(t[0])} + 1, kRootNode}) {
      ASSERT_EQ(Walkers(t, first), OneWalk(t, first)) << "length " << t.size() << ", first " << first;
    }
  }
}

}  // namespace
