// Pins what the engine computes, bit for bit: small trainings (stores so
// small that they fill and are swept, four passes, finishing), the saved
// files, classification scores, and relearning in the opened base. The
// expected hashes were taken from the engine as it stood before its hot paths
// were reworked for speed; any change of results fails here.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/kz_format.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_test_support.h"

namespace {

// FNV-1a, 64 bits: enough to tell any change of the bytes.
struct Hash {
  std::uint64_t h = 0xcbf29ce484222325ull;
  void Add(const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
  void Add(float f) { Add(&f, sizeof f); }
  void Add(int i) { Add(&i, sizeof i); }
};

// Mail-like texts from a fixed generator: both classes share a vocabulary but
// weigh it differently, and repeat header lines, so the tree grows deep.
std::string Text(bool spam, std::uint32_t seed, std::size_t size) {
  static const char* const words[] = {"the",     "meeting", "offer",   "free",    "project", "click",
                                      "report",  "money",   "please",  "winner",  "code",    "cheap",
                                      "review",  "casino",  "team",    "prize",   "notes",   "http://x.example/",
                                      "regards", "!!!",     "lunch",   "$$$",     "agenda",  "unsubscribe"};
  std::string out = spam ? "From: promo@deal.example\r\nSubject: You won\r\n\r\n"
                         : "From: colleague@work.example\r\nSubject: Notes\r\n\r\n";
  std::uint32_t x = seed * 2654435761u + (spam ? 977u : 13u);
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    std::uint32_t r = x >> 8;
    std::uint32_t w = (r % 24 + (spam ? (r >> 5) % 3 : 0)) % 24;
    if (spam ? w % 2 == 0 : w % 2 == 1) w = (r >> 10) % 24;  // each class leans to half the words
    out += words[w];
    out += (r & 0x70) == 0 ? '\n' : ' ';
  }
  out.resize(size);
  return out;
}

std::uint64_t HashFile(const std::string& path) {
  std::vector<std::uint8_t> bytes = kztest::ReadHost(path);
  Hash h;
  h.Add(bytes.data(), bytes.size());
  return h.h;
}

class Results : public kztest::EngineTest {};

// Learns four passes of `count` texts (text(i) gives the text and its class)
// into a base; returns how often the store filled (its threshold rose).
template <class TextOf>
std::uint32_t TrainFourPasses(KZMnemora& base, std::uint32_t count, TextOf text) {
  std::uint32_t sweeps = 0;
  for (int pass = 0; pass < 4; ++pass) {
    if (pass > 0) base.NextPass();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t before = base.Header().threshold;
      auto [t, spam] = text(i);
      kztest::LearnPrepared(base, t, spam);
      if (base.Header().threshold != before) ++sweeps;
    }
  }
  return sweeps;
}

// The header and every node in use, bit for bit, but not the slots they lie
// in: a growing store may renumber its nodes (and drop its free slots)
// between passes.
std::uint64_t StoreHash(KZMnemora& base) {
  Hash h;
  h.Add(&base.Header(), kHeaderBytes);
  for (const KZNode& n : kztest::CanonicalNodes(base.NodeStore(), base.NodeCount())) h.Add(&n, kNodeBytes);
  return h.h;
}

TEST_F(Results, TrainingFinishingClassifyingAndRelearningStayBitForBit) {
  KZMnemora base(kztest::SmallRules(6000, 2));
  std::uint32_t sweeps = TrainFourPasses(base, 60, [](std::uint32_t i) {
    return std::pair{Text(i % 3 == 2, i, 600 + (i * 37) % 1500), i % 3 == 2};
  });
  EXPECT_GT(sweeps, 0u) << "the store never filled: the test no longer covers making room";
  EXPECT_EQ(StoreHash(base), 1862771799132776161ull) << "before finishing";

  base.Finish();
  base.Save(kDir, kBaseName);
  EXPECT_EQ(HashFile(DbFile(".kzd")), 3882473387610528678ull);
  EXPECT_EQ(HashFile(DbFile(".kzn")), 13061771011187083258ull);
  EXPECT_EQ(HashFile(DbFile(".kzs")), 2893974549428822889ull);

  ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
  Hash scores;
  auto classifyAll = [&] {
    for (std::uint32_t i = 100; i < 130; ++i) {
      std::string t = Text(i % 2 == 0, i, 200 + (i * 53) % 4000);
      float x = -1, y = -1;
      scores.Add(KZClassifyText(t.c_str(), static_cast<unsigned>(t.size()), &x, &y));
      scores.Add(x);
      scores.Add(y);
    }
  };
  classifyAll();
  for (std::uint32_t i = 0; i < 6; ++i) {
    std::string t = Text(i % 2 == 0, i, 900);
    scores.Add(KZUnlearnOpenBase(t.c_str(), static_cast<unsigned>(t.size()), i % 2 != 0));
    scores.Add(KZLearnOpenBase(t.c_str(), static_cast<unsigned>(t.size()), i % 2 == 0));
  }
  classifyAll();
  EXPECT_EQ(scores.h, 10363704321531704054ull) << "classification scores and verdicts";
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  EXPECT_EQ(HashFile(DbFile(".kzd")), 212519293634270426ull) << "after relearning";
  EXPECT_EQ(HashFile(DbFile(".kzn")), 9748227102657839961ull) << "after relearning";
  EXPECT_EQ(HashFile(DbFile(".kzs")), 2893974549428822889ull) << "after relearning";
}

// Texts over a wide alphabet: short contexts get children for most symbols,
// so learning leans on its look-up of long child lists, and a small store
// fills and is swept again and again.
std::string WideText(std::uint32_t seed, std::size_t size) {
  std::string out;
  std::uint32_t x = seed * 747796405u + 2891336453u;
  while (out.size() < size) {
    x = x * 1103515245u + 12345u;
    std::uint32_t r = x >> 9;
    if (r % 5 == 0) {
      out += "common phrase ";
    } else {
      out += static_cast<char>(33 + r % 90);
      out += static_cast<char>(33 + (r >> 7) % 90);
    }
  }
  out.resize(size);
  return out;
}

TEST_F(Results, WideFanOutsAndARepeatedlyFullStoreStayBitForBit) {
  KZMnemora base(kztest::SmallRules(20000, 2));
  std::uint32_t sweeps = TrainFourPasses(base, 80, [](std::uint32_t i) {
    return std::pair{WideText(i % 40, 400 + (i * 97) % 2500), i % 4 == 1};
  });
  EXPECT_GT(sweeps, 2u) << "the store should fill more than twice";
  EXPECT_EQ(StoreHash(base), 12329514651897705642ull) << "before finishing";

  base.Finish();
  base.Save(kDir, kBaseName);
  EXPECT_EQ(HashFile(DbFile(".kzn")), 7969742772959804820ull);
  EXPECT_EQ(HashFile(DbFile(".kzd")), 5262111966323953183ull);

  ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
  Hash scores;
  for (std::uint32_t i = 40; i < 70; ++i) {
    std::string t = WideText(i, 300 + (i * 131) % 5000);
    float x = -1, y = -1;
    scores.Add(KZClassifyText(t.c_str(), static_cast<unsigned>(t.size()), &x, &y));
    scores.Add(x);
    scores.Add(y);
    scores.Add(KZLearnOpenBase(t.c_str(), static_cast<unsigned>(t.size()), i % 3 == 0));
  }
  EXPECT_EQ(scores.h, 7433944797823083843ull) << "classification scores and verdicts";
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  EXPECT_EQ(HashFile(DbFile(".kzn")), 7610171365818147164ull) << "after relearning";
}

}  // namespace
