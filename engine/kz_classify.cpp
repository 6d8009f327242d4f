#include "engine/kz_classify.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_trace.h"

std::array<float, kLogTableSize> g_LogTable{};

void FillLogTable() {
  if (g_LogTable[kLogTableSize - 1] != 0.0f) return;
  for (std::uint32_t i = 1; i < kLogTableSize; ++i) g_LogTable[i] = std::log(static_cast<float>(i));
}

namespace {

// ln of counts too large for the table, remembered: the same few large counts
// (those of the root and of the short contexts) come back at nearly every
// byte. A remembered value is the very value the logarithm gives.
class LargeLogs {
 public:
  double Of(std::uint32_t x) {
    Entry& e = entries_[(x * 0x9E3779B1u) >> (32 - kBits)];
    if (e.count != x) {
      e.count = x;
      e.log = std::log(static_cast<double>(x));
    }
    return e.log;
  }

 private:
  static constexpr unsigned kBits = 9;
  struct Entry {
    std::uint32_t count = 0;  // 0 is never asked for
    double log = 0.0;
  };
  Entry entries_[1u << kBits];
};

// One term of a sum: ln of the byte's estimated probability, a over its parent's A.
[[gnu::always_inline]] inline double Term(std::uint32_t a, std::uint32_t A, double lnEscape, LargeLogs& logs) {
  if (a < kLogTableSize && A < kLogTableSize) return double{g_LogTable[a]} - double{g_LogTable[A]};
  // A parent count of 0 takes ln(escape) as its log, as the table does; a
  // bare division would give an infinite score.
  double lnA = A > 0 ? logs.Of(A) : double{g_LogTable[0]};
  double lna = a > 0 ? logs.Of(a) : lnEscape;
  return lna - lnA;
}

constexpr std::uint32_t kWalkers = 4;     // walkers taking parts of a span at once
constexpr std::uint32_t kWarmUp = 32;     // bytes a walker steps before its part
constexpr std::uint32_t kShortestPart = 1024;  // shorter parts do not repay the warm-up

}  // namespace

void KZNeurons::WalkContexts(const std::uint8_t* text, std::uint32_t from, std::uint32_t to, std::uint32_t before,
                             std::uint32_t* out) const {
  const std::uint32_t n = to - from;
  std::uint32_t walkers = std::min(kWalkers, std::max(1u, n / kShortestPart));
  std::uint32_t part = (n + walkers - 1) / walkers;
  // Walker j holds its context c[j] for the position before at[j]; it keeps
  // what it reaches from start[j] on, up to end[j].
  std::uint32_t c[kWalkers], at[kWalkers], start[kWalkers], end[kWalkers];
  for (std::uint32_t j = 0; j < walkers; ++j) {
    start[j] = from + j * part;
    end[j] = std::min(to, start[j] + part);
    if (j == 0) {
      c[j] = before;
      at[j] = from;
    } else {
      // Any context will do to start from: a walk soon forgets where it began.
      std::uint32_t p = start[j] - kWarmUp;
      c[j] = std::uint32_t{text[p]} + 1;
      at[j] = p + 1;
    }
  }
  // The walkers advance in turn, so that their cache misses overlap: first
  // the later ones through their warm-up, then all through their parts.
  for (std::uint32_t step = 1; step < kWarmUp && walkers > 1; ++step) {
    for (std::uint32_t j = 1; j < walkers; ++j) c[j] = Step(c[j], text[at[j]++]);
  }
  const std::uint32_t common = end[walkers - 1] - start[walkers - 1];  // the last part is the shortest
  for (std::uint32_t k = 0; k < common; ++k) {
    for (std::uint32_t j = 0; j < walkers; ++j) {
      std::uint32_t x = Step(c[j], text[at[j]]);
      __builtin_prefetch(&nodes_[x]);
      c[j] = x;
      out[at[j]++ - from] = x;
    }
  }
  for (std::uint32_t j = 0; j + 1 < walkers; ++j) {
    for (; at[j] < end[j]; ++at[j]) out[at[j] - from] = c[j] = Step(c[j], text[at[j]]);
  }
  // Each part against the walk before it: from the first position where they
  // agree on, they agree to the end, since a context decides what follows.
  for (std::uint32_t j = 1; j < walkers; ++j) {
    std::uint32_t i = start[j];
    std::uint32_t truth = Step(out[i - 1 - from], text[i]);
    while (out[i - from] != truth) {
      out[i - from] = truth;
      if (++i == to) break;
      truth = Step(truth, text[i]);
    }
  }
}

bool KZNeurons::Classify(const std::uint8_t* text, std::uint32_t length, float escape, std::uint32_t minCount,
                         float* spamScore, float* nonSpamScore) const {
  try {
    if (length < 1) throw std::runtime_error("Buffer length is less than one.");
    SettleCounts();
    FillLogTable();
    g_LogTable[0] = std::log(escape);
    const double lnEscape = std::log(static_cast<double>(escape));
    LargeLogs logs;
    double S = 0.0;
    double H = 0.0;
    std::uint32_t first = std::uint32_t{text[0]} + 1;
    if (nodes_[first].symbol != text[0]) first = kRootNode;
    auto ham = [this](std::uint32_t x) { return nodes_[x].total - nodes_[x].spam; };
    // The terms in the order of the text, as the contexts come.
    auto add = [&](std::uint32_t c) {
      std::uint32_t g = c;
      while (g != kRootNode && nodes_[nodes_[g].parent].spam < minCount && nodes_[g].spam == 0) {
        g = nodes_[g].suffix;
      }
      S += Term(nodes_[g].spam, nodes_[nodes_[g].parent].spam, lnEscape, logs);
      g = c;
      while (g != kRootNode && ham(nodes_[g].parent) < minCount && ham(g) == 0) g = nodes_[g].suffix;
      H += Term(ham(g), ham(nodes_[g].parent), lnEscape, logs);
    };
    if (length <= 2 * kShortestPart) {
      // Too short for two walkers: one walk, each next context found and
      // fetched while this one's terms are worked out.
      for (std::uint32_t i = 0, c = first; i < length; ++i) {
        std::uint32_t next = i + 1 < length ? Step(c, text[i + 1]) : kRootNode;
        __builtin_prefetch(&nodes_[next]);
        __builtin_prefetch(&nodes_[next].prevTotal);
        add(c);
        c = next;
      }
    } else {
      ForEachContext(text, length, first, [&](std::uint32_t, std::uint32_t c) { add(c); });
    }
    std::uint32_t k = length / 10 < 300 ? 10 : length / 300;
    double s = S / length;
    double h = H / length;
    if (h > s) {
      float sigma = static_cast<float>(1.0 / (std::exp(k * (s - h)) + 1.0));
      *nonSpamScore = static_cast<float>(std::exp(h) * sigma);
      *spamScore = static_cast<float>(std::exp(h) * (1.0f - sigma));
    } else {
      float sigma = static_cast<float>(1.0 / (std::exp(k * (h - s)) + 1.0));
      *spamScore = static_cast<float>(std::exp(s) * sigma);
      *nonSpamScore = static_cast<float>(std::exp(s) * (1.0f - sigma));
    }
    return s > h;
  } catch (...) {
    KZTrace("KZN1()");
    throw;
  }
}
