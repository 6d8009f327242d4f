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

// One term of a sum: ln of the byte's estimated probability, a over its parent's A.
double Term(std::uint32_t a, std::uint32_t A, float escape) {
  if (a < kLogTableSize && A < kLogTableSize) return double{g_LogTable[a]} - double{g_LogTable[A]};
  // A parent count of 0 takes ln(escape) as its log, as the table does; a
  // bare division would give an infinite score.
  double lnA = A > 0 ? std::log(static_cast<double>(A)) : double{g_LogTable[0]};
  double lna = a > 0 ? std::log(static_cast<double>(a)) : std::log(static_cast<double>(escape));
  return lna - lnA;
}

}  // namespace

bool KZNeurons::Classify(const std::uint8_t* text, std::uint32_t length, float escape, std::uint32_t minCount,
                         float* spamScore, float* nonSpamScore) const {
  try {
    if (length < 1) throw std::runtime_error("Buffer length is less than one.");
    FillLogTable();
    g_LogTable[0] = std::log(escape);
    double S = 0.0;
    double H = 0.0;
    std::uint32_t c = std::uint32_t{text[0]} + 1;
    if (nodes_[c].symbol != text[0]) c = kRootNode;
    for (std::uint32_t i = 0; i < length; ++i) {
      if (i >= 1) c = Step(c, text[i]);
      std::uint32_t g = c;
      while (g != kRootNode && nodes_[nodes_[g].parent].spam < minCount && nodes_[g].spam == 0) {
        g = nodes_[g].suffix;
      }
      S += Term(nodes_[g].spam, nodes_[nodes_[g].parent].spam, escape);
      auto ham = [this](std::uint32_t x) { return nodes_[x].total - nodes_[x].spam; };
      g = c;
      while (g != kRootNode && ham(nodes_[g].parent) < minCount && ham(g) == 0) g = nodes_[g].suffix;
      H += Term(ham(g), ham(nodes_[g].parent), escape);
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
