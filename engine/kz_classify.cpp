#include "engine/kz_classify.h"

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
double Term(std::uint32_t a, std::uint32_t A, double lnEscape, LargeLogs& logs) {
  if (a < kLogTableSize && A < kLogTableSize) return double{g_LogTable[a]} - double{g_LogTable[A]};
  // A parent count of 0 takes ln(escape) as its log, as the table does; a
  // bare division would give an infinite score.
  double lnA = A > 0 ? logs.Of(A) : double{g_LogTable[0]};
  double lna = a > 0 ? logs.Of(a) : lnEscape;
  return lna - lnA;
}

}  // namespace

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
    std::uint32_t c = std::uint32_t{text[0]} + 1;
    if (nodes_[c].symbol != text[0]) c = kRootNode;
    for (std::uint32_t i = 0; i < length; ++i) {
      // The next context is found first and its record fetched while this
      // one's terms are worked out.
      std::uint32_t next = i + 1 < length ? Step(c, text[i + 1]) : kRootNode;
      __builtin_prefetch(&nodes_[next]);
      __builtin_prefetch(&nodes_[next].prevTotal);
      std::uint32_t g = c;
      while (g != kRootNode && nodes_[nodes_[g].parent].spam < minCount && nodes_[g].spam == 0) {
        g = nodes_[g].suffix;
      }
      S += Term(nodes_[g].spam, nodes_[nodes_[g].parent].spam, lnEscape, logs);
      auto ham = [this](std::uint32_t x) { return nodes_[x].total - nodes_[x].spam; };
      g = c;
      while (g != kRootNode && ham(nodes_[g].parent) < minCount && ham(g) == 0) g = nodes_[g].suffix;
      H += Term(ham(g), ham(nodes_[g].parent), lnEscape, logs);
      c = next;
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
