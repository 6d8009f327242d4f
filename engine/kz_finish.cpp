// Finishing a training base: pruning, the threshold fit, freezing and the new
// dense layout of the node array.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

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
  SettleCounts();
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

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TempFile = std::unique_ptr<std::FILE, FileCloser>;

constexpr std::uint32_t kBlock = 1024;  // records moved to and from the temporary files at a time

}  // namespace

// Nodes in walk order with their level (12 for depth 12 and deeper), noted in
// a temporary file a block at a time.
struct KZNeurons::LevelOrder {
  struct Entry {
    std::uint32_t node;
    std::uint32_t level;
  };
  std::FILE* file = nullptr;
  std::vector<Entry> block = std::vector<Entry>(kBlock);
  std::uint32_t pending = 0;
  std::uint32_t count = 0;  // nodes placed so far, the fixed ones included
  std::uint32_t live = 0;   // nodes there must be in the end

  void Note(std::uint32_t node, std::uint32_t level) {
    block[pending++] = {node, level};
    if (pending == kBlock) Flush();
  }
  void Flush() {
    if (pending != 0 && std::fwrite(block.data(), sizeof(Entry), pending, file) != pending) {
      throw std::runtime_error("Error writing to tmp.");
    }
    pending = 0;
  }
};

// The new order, found in one walk instead of one per level: levels 2 to 11
// each in the order of a depth-first walk with children in ascending symbol
// order, then every node of depth 12 or more in depth-first pre-order, which
// is each depth-12 node followed by its subtree. The walk notes each node and
// its level in a temporary file, which is then read once per level: the order
// costs no memory beside the nodes.
void KZNeurons::CollectLevels(std::uint32_t node, std::uint32_t depth, LevelOrder& levels) const {
  for (std::uint32_t c = nodes_[node].firstChild; c != 0; c = nodes_[c].next) {
    __builtin_prefetch(&nodes_[nodes_[c].next]);
    if (depth >= 2) {
      // Every live node is written once; more than the live count means a broken tree.
      if (++levels.count > levels.live) VerificationFailure();
      levels.Note(c, std::min(depth, kBreadthFirstDepth));
    }
    CollectLevels(c, depth + 1, levels);
  }
}

struct KZNeurons::LevelWriter {
  std::FILE* file;
  KZNode* block;          // kBlock records on their way to the file
  std::uint32_t written;  // records written so far, also the next new index
  std::uint32_t pending;  // records in the block

  void Flush(const char* failure) {
    if (pending != 0 && std::fwrite(block, kNodeBytes, pending, file) != pending) throw std::runtime_error(failure);
    pending = 0;
  }
};

// Writes a record as it stands and records its new index in its `suffixNext`
// (the file copy keeps the old value).
void KZNeurons::WriteNode(std::uint32_t node, LevelWriter& out, const char* failure) {
  out.block[out.pending++] = nodes_[node];
  nodes_[node].suffixNext = out.written++;
  if (out.pending == kBlock) out.Flush(failure);
}

void KZNeurons::WriteLevel(std::uint32_t level, LevelOrder& order, LevelWriter& out) {
  std::rewind(order.file);
  for (std::uint32_t read = 0; read < order.count - kFixedNodes;) {
    std::uint32_t n = std::min<std::uint32_t>(kBlock, order.count - kFixedNodes - read);
    if (std::fread(order.block.data(), sizeof(LevelOrder::Entry), n, order.file) != n) {
      throw std::runtime_error("Error reading from tmp.");
    }
    read += n;
    for (std::uint32_t k = 0; k < n; ++k) {
      if (order.block[k].level == level) __builtin_prefetch(&nodes_[order.block[k].node]);
    }
    for (std::uint32_t k = 0; k < n; ++k) {
      if (order.block[k].level == level) WriteNode(order.block[k].node, out, "Error writing to FILE out.");
    }
  }
}

void KZNeurons::Restructure() {
  SettleCounts();
  TempFile file1(std::tmpfile());
  TempFile file2(std::tmpfile());
  TempFile file3(std::tmpfile());
  std::FILE* t1 = file1.get();
  std::FILE* t2 = file2.get();
  try {
    if (!t1 || !t2 || !file3) throw std::runtime_error("Error opening temporary file for restructure.");
    std::uint32_t used = SlotsUsed();
    LevelOrder levels;
    levels.file = file3.get();
    levels.live = LiveCount();
    levels.count = kFixedNodes;
    if (levels.count > levels.live) VerificationFailure();
    CollectLevels(kRootNode, 1, levels);
    levels.Flush();
    if (levels.count != levels.live) VerificationFailure();

    std::vector<KZNode> block(kBlock);
    LevelWriter out{t1, block.data(), 0, 0};
    for (std::uint32_t i = 0; i < kFixedNodes; ++i) WriteNode(i, out, "Error writing to tmp.");
    out.Flush("Error writing to tmp.");
    for (std::uint32_t d = 2; d <= kBreadthFirstDepth; ++d) WriteLevel(d, levels, out);
    out.Flush("Error writing to FILE out.");
    std::uint32_t written = out.written;
    file3.reset();

    std::rewind(t1);
    auto renumber = [&](std::uint32_t& link) {
      if (link == 0) return;
      if (link >= used) VerificationFailure();
      link = nodes_[link].suffixNext;
    };
    for (std::uint32_t first = 0; first < written; first += kBlock) {
      std::uint32_t n = std::min(kBlock, written - first);
      if (std::fread(block.data(), kNodeBytes, n, t1) != n) throw std::runtime_error("Error reading from tmp.");
      // The links of a block are looked up together, so their misses overlap.
      for (std::uint32_t k = 0; k < n; ++k) {
        const KZNode& r = block[k];
        for (std::uint32_t link : {r.parent, r.suffix, r.firstChild, r.next, r.suffixHead, r.suffixNext}) {
          if (link < used) __builtin_prefetch(&nodes_[link].suffixNext);
        }
      }
      for (std::uint32_t k = 0; k < n; ++k) {
        KZNode& r = block[k];
        renumber(r.parent);
        renumber(r.suffix);
        renumber(r.firstChild);
        renumber(r.suffixHead);
        if (first + k != kRootNode) {  // the root's next and suffixNext are no links
          renumber(r.next);
          renumber(r.suffixNext);
        }
      }
      if (std::fwrite(block.data(), kNodeBytes, n, t2) != n) throw std::runtime_error("Error writing to t2.");
    }

    std::rewind(t2);
    if (written > Capacity() || std::fread(nodes_, kNodeBytes, written, t2) != written) {
      throw std::runtime_error("Error reading from t2.");
    }
    // Slots past the new end are never-used slots again.
    std::memset(static_cast<void*>(nodes_ + written), 0, std::size_t{used - written} * kNodeBytes);
    nodes_[kRootNode].next = 0;
    nodes_[kRootNode].suffixNext = written;
    file1.reset();
    file2.reset();
    Verify();
  } catch (const std::exception& e) {
    file1.reset();
    file2.reset();
    file3.reset();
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
    store.Prune(kRootNode);
    std::uint32_t freed = store.Sweep();
    // The first sweep frees most of the nodes: the walks to come then read
    // what is left in a fraction of the memory.
    store.Compact();
    while (freed > kSweepRepeat) {
      store.Prune(kRootNode);
      freed = store.Sweep();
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
