#include "engine/kz_classify.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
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

constexpr std::uint32_t kWalkers = 16;    // walkers taking parts of a span at once
constexpr std::uint32_t kWarmUp = 32;     // bytes a walker steps before its part
constexpr std::uint32_t kShortestPart = 256;  // shorter parts do not repay the warm-up
// Texts up to this long take one walk: the walkers' warm-ups outweigh what they save.
constexpr std::uint32_t kLongestSingleWalk = 1024;

// Bytes of a word that are 0 get their top bit set, exactly; the others 0.
std::uint64_t ZeroBytes(std::uint64_t w) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// The low k bytes of a word, for k from 0 to 8.
std::uint64_t LowBytes(std::uint32_t k) {
  return ((std::uint64_t{1} << (8 * (k & 7))) - 1) | (0 - static_cast<std::uint64_t>(k >= 8));
}

}  // namespace

[[gnu::always_inline]] inline std::uint32_t KZNeurons::Probe(std::uint32_t x, std::uint8_t byte) const {
  std::uint32_t first = nodes_[x].firstChild;
  std::uint32_t n = std::uint32_t{runs_[first]} - kRunScattered;
  if (x != kRootNode && first != 0 && n - 1 >= kProbedRun) return ChildOf(x, byte);
  // A run of at most 16: its symbols compared with the byte two words at a
  // time. For the root and for a node without children the answer is fixed
  // and the words are read only to be ignored.
  n = std::min(n, kProbedRun);
  std::uint64_t words[2];
  std::memcpy(words, &symbols_[first], sizeof words);
  const std::uint64_t pattern = 0x0101010101010101ull * byte;
  std::uint32_t low = std::min(n, 8u);
  std::uint32_t at0 = std::countr_zero(ZeroBytes(words[0] ^ pattern) & LowBytes(low)) / 8;
  std::uint32_t at1 = std::countr_zero(ZeroBytes(words[1] ^ pattern) & LowBytes(n - low)) / 8;
  std::uint32_t at = at0 + (at0 == 8 ? at1 : 0);  // 16: not in the run
  std::uint32_t child = at < 16 && first != 0 ? first + at : 0;
  return x == kRootNode ? std::uint32_t{byte} + 1 : child;
}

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
  if (runs_) {
    // A turn is one look at one node for each walker: the child found, or
    // the suffix to look at next. Taking looks rather than whole steps in
    // turn, with no branch on what a look finds, keeps a walker's surprise
    // from stalling the others.
    for (bool going = true; going;) {
      for (std::uint32_t j = 0; j < walkers; ++j) {
        std::uint32_t x = c[j];
        std::uint32_t child = Probe(x, text[at[j]]);
        std::uint32_t up = nodes_[x].suffix;
        out[at[j] - from] = child;  // written again when the look found nothing
        at[j] += child != 0;
        c[j] = child != 0 ? child : up;
        __builtin_prefetch(&nodes_[c[j]]);
        going &= at[j] < end[j];
      }
    }
  }
  // Each walker to the end of its part, a step at a time; a walker between
  // looks holds a node of the suffix chain, where Step goes on from.
  for (std::uint32_t j = 0; j < walkers; ++j) {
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
    if (length <= kLongestSingleWalk) {
      // Short: one walk, each next context found and fetched while this
      // one's terms are worked out.
      for (std::uint32_t i = 0, c = first; i < length; ++i) {
        std::uint32_t next = i + 1 < length ? Step(c, text[i + 1]) : kRootNode;
        PrefetchRecord(&nodes_[next]);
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
