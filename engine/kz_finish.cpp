// Finishing a training base: pruning, the threshold fit, freezing and the new
// dense layout of the node array.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/kz_finish.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_trace.h"

namespace {

constexpr std::uint32_t kFinishThreshold = 20;      // lowest threshold of a finished base
constexpr std::uint32_t kMaxFitThreshold = 100;     // highest threshold the fits may set
constexpr std::uint32_t kSweepRepeat = 10000;       // prune again while a sweep frees more
constexpr float kTargetLive = 200000.0f;            // live nodes finishing aims at
constexpr std::uint32_t kBreadthFirstDepth = 12;    // deeper nodes follow their depth-12 ancestor

// (a * b + 1) / (c * d + 1), with the products in 64 bits.
float Ratio(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  double num = static_cast<double>(std::uint64_t{a} * b + 1);
  double den = static_cast<double>(std::uint64_t{c} * d + 1);
  return static_cast<float>(num / den);
}

}  // namespace

std::uint32_t FitThreshold(float value, std::uint32_t floor) {
  if (!(value >= static_cast<float>(floor))) return floor;
  if (value >= static_cast<float>(kMaxFitThreshold)) return kMaxFitThreshold;
  return static_cast<std::uint32_t>(value);
}

std::uint32_t ScaledThreshold(float live, float threshold, std::uint32_t floor) {
  return FitThreshold(5e-6f * live * threshold, floor);
}

std::optional<std::uint32_t> LineFitThreshold(float L1, float t1, float L2, float t2, std::uint32_t floor) {
  if (L1 == L2 || !(t1 > 0) || !(t2 > 0)) return std::nullopt;
  float beta = (std::log(t1) - std::log(t2)) / (std::sqrt(L1) - std::sqrt(L2));
  float alpha = std::log(t1) - beta * std::sqrt(L1);
  return FitThreshold(std::exp(alpha + beta * std::sqrt(kTargetLive)), floor);
}

void KZNeurons::Prune(std::uint32_t node) {
  for (std::uint32_t b = nodes_[node].firstChild; b != 0; b = nodes_[b].next) {
    KZNode& n = nodes_[b];
    if (n.flags & kFlagCondemned) continue;
    if (n.depth >= 2 && (n.total == 0 || n.prevTotal == 0)) {
      CondemnSubtree(b);
      continue;
    }
    Prune(b);
    if (n.depth <= 2) continue;
    bool liveChild = false;
    for (std::uint32_t c = n.firstChild; c != 0 && !liveChild; c = nodes_[c].next) {
      liveChild = !(nodes_[c].flags & kFlagCondemned);
    }
    if (liveChild) continue;
    // A leaf that says no more than its shorter contexts do.
    const KZNode& P = nodes_[n.parent];
    const KZNode& S = nodes_[n.suffix];
    const KZNode& W = nodes_[P.suffix];
    auto ham = [](const KZNode& x) { return x.total - x.spam; };
    float r1 = Ratio(W.spam, n.spam, S.spam, P.spam);
    float r2 = Ratio(ham(W), ham(n), ham(S), ham(P));
    if (std::fabs(r1 - 1.0f) <= 0.1f && std::fabs(r2 - 1.0f) <= 0.1f) CondemnSubtree(b);
  }
}

struct KZNeurons::LevelWriter {
  std::FILE* file;
  std::uint32_t written;  // records written so far, also the next new index
  std::uint32_t live;     // records there must be in the end
};

void KZNeurons::WriteLevel(std::uint32_t node, std::uint32_t depth, std::uint32_t target, LevelWriter& out) {
  for (std::uint32_t c = nodes_[node].firstChild; c != 0; c = nodes_[c].next) {
    if (depth == target) {
      // Every live node is written once; more than the live count means a broken tree.
      if (out.written >= out.live) throw std::runtime_error("Error: Structure verification failure.");
      if (std::fwrite(&nodes_[c], kNodeBytes, 1, out.file) != 1) {
        throw std::runtime_error("Error writing to FILE out.");
      }
      nodes_[c].suffixNext = out.written++;
      if (depth >= kBreadthFirstDepth) WriteLevel(c, depth + 1, target + 1, out);
    } else if (depth < target && depth < kBreadthFirstDepth) {
      // Below depth 12 nodes are written with their depth-12 ancestor, never by level.
      WriteLevel(c, depth + 1, target, out);
    }
  }
}

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

void KZNeurons::Restructure() {
  TempFile file1(std::tmpfile());
  TempFile file2(std::tmpfile());
  std::FILE* t1 = file1.get();
  std::FILE* t2 = file2.get();
  try {
    if (!t1 || !t2) throw std::runtime_error("Error opening temporary file for restructure.");
    std::uint32_t used = SlotsUsed();
    LevelWriter out{t1, 0, LiveCount()};
    for (std::uint32_t i = 0; i < kFixedNodes; ++i) {
      if (std::fwrite(&nodes_[i], kNodeBytes, 1, t1) != 1) throw std::runtime_error("Error writing to tmp.");
      nodes_[i].suffixNext = out.written++;
    }
    for (std::uint32_t level = 2;; ++level) {
      std::uint32_t before = out.written;
      WriteLevel(kRootNode, 1, level, out);
      if (out.written == before) break;
    }
    if (out.written != out.live) throw std::runtime_error("Error: Structure verification failure.");

    std::rewind(t1);
    auto renumber = [&](std::uint32_t& link) {
      if (link == 0) return;
      if (link >= used) throw std::runtime_error("Error: Structure verification failure.");
      link = nodes_[link].suffixNext;
    };
    for (std::uint32_t k = 0; k < out.written; ++k) {
      KZNode n;
      if (std::fread(&n, kNodeBytes, 1, t1) != 1) throw std::runtime_error("Error reading from tmp.");
      renumber(n.parent);
      renumber(n.suffix);
      renumber(n.firstChild);
      renumber(n.suffixHead);
      if (k != kRootNode) {  // the root's next and suffixNext are no links
        renumber(n.next);
        renumber(n.suffixNext);
      }
      if (std::fwrite(&n, kNodeBytes, 1, t2) != 1) throw std::runtime_error("Error writing to t2.");
    }

    std::rewind(t2);
    if (out.written > Capacity() ||
        std::fread(nodes_, kNodeBytes, out.written, t2) != out.written) {
      throw std::runtime_error("Error reading from t2.");
    }
    // Slots past the new end are never-used slots again.
    std::memset(static_cast<void*>(nodes_ + out.written), 0, std::size_t{used - out.written} * kNodeBytes);
    nodes_[kRootNode].next = 0;
    nodes_[kRootNode].suffixNext = out.written;
    file1.reset();
    file2.reset();
    Verify();
  } catch (const std::exception& e) {
    file1.reset();
    file2.reset();
    KZTrace(std::string("Exception: ") + e.what());
    KZTrace(" KZN12()");
    throw;
  }
}

void KZMnemora::Finish() {
  try {
    KZNeurons& store = *nodeStore_;
    KZDBHdr& h = *header_;
    if (h.threshold < kFinishThreshold) {
      h.threshold = kFinishThreshold;
      store.SetThreshold(kFinishThreshold);
    }
    store.Condemn(kRootNode);
    while (true) {
      store.Prune(kRootNode);
      if (store.Sweep() <= kSweepRepeat) break;
    }

    float L1 = static_cast<float>(store.LiveCount());
    float t1 = static_cast<float>(h.threshold);
    if (L1 > kTargetLive && t1 < kMaxFitThreshold) {
      std::uint32_t t = ScaledThreshold(L1, t1, h.threshold);
      h.threshold = t;
      store.SetThreshold(t);
      store.Condemn(kRootNode);
      store.Sweep();

      float L2 = static_cast<float>(store.LiveCount());
      float t2 = static_cast<float>(h.threshold);
      std::optional<std::uint32_t> fitted;
      if (L2 > kTargetLive && t2 < kMaxFitThreshold) fitted = LineFitThreshold(L1, t1, L2, t2, h.threshold);
      // No line through the two points when the sweep freed nothing: skip the fit.
      if (fitted) {
        h.threshold = *fitted;
        store.SetThreshold(*fitted);
        store.Condemn(kRootNode);
        store.Sweep();
      }
    }

    histogram_->Compute();
    store.Verify();
    h.frozen = 1;
    store.Restructure();
    Reload(directory_.c_str(), baseName_.c_str());
    finished_ = true;
  } catch (...) {
    KZTrace("KZNB12()");
    throw;
  }
}
