// KZHist: the depth histogram of a base, 250 buckets of (sum of totals, sum of
// spam counts, node count) by context depth; the bytes of the ".kzs" file. The
// system writes it and never reads it back. Not safe for concurrent use.
#pragma once

#include "engine/kz_format.h"

class KZNeurons;

class KZHist {
 public:
  // Own zeroed memory, computed later.
  explicit KZHist(const KZNeurons& nodeStore);
  // Maps the histogram file (3000 bytes) through the registry and computes it,
  // or takes the buckets given, computed already by a walk over the nodes.
  KZHist(const KZNeurons& nodeStore, const char* path, char mode, const KZHistBucket* computed = nullptr);
  ~KZHist();
  KZHist(const KZHist&) = delete;
  KZHist& operator=(const KZHist&) = delete;

  void Compute();
  // Adds one node to a histogram being computed (buckets zeroed first).
  static void Add(KZHistBucket* buckets, const KZNode& n) {
    KZHistBucket& b = buckets[n.depth < kHistBuckets ? n.depth : kHistBuckets - 1];
    ++b.nodeCount;
    b.sumTotal += n.total;
    b.sumSpam += n.spam;
  }
  void Save(const char* path) const;
  const KZHistBucket& Bucket(std::size_t depth) const { return buckets_[depth]; }

 private:
  KZHistBucket* buckets_ = nullptr;
  const KZNeurons& nodeStore_;
  bool mapped_ = false;
};
