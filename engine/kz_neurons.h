// KZNeurons: the node store of a base, one array of fixed 40-byte KZNode records
// linked by node numbers, either private memory (a base being trained) or a
// mapped ".kzn" view (an opened base). Node 0 is the root, nodes 1 to 256 the
// order-1 contexts; the root's `suffixNext` holds the slots in use and its
// `next` heads the free list.
//
// Not safe for concurrent use, classification included (a prepared frozen
// store notes its child lists as it meets them). Failures throw standard
// exceptions; the store releases its own memory or view when its
// construction fails.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/kz_child_index.h"
#include "engine/kz_format.h"

// Throws "Error: Structure verification failure.": the tree is not what its
// links promise.
[[noreturn]] void VerificationFailure();

class KZNeurons {
 public:
  // capacity slots of zeroed private memory, untouched beyond the fixed nodes.
  KZNeurons(KZDBHdr* header, std::uint32_t threshold);
  // Maps the node file through the registry: slots records (0: the header's
  // capacity) of 40 bytes.
  KZNeurons(KZDBHdr* header, const char* path, char mode, std::uint32_t threshold, std::uint32_t slots = 0);
  ~KZNeurons();
  KZNeurons(const KZNeurons&) = delete;
  KZNeurons& operator=(const KZNeurons&) = delete;

  // The records with every count exact (see SettleCounts).
  KZNode& Node(std::uint32_t i) {
    SettleCounts();
    return nodes_[i];
  }
  const KZNode& Node(std::uint32_t i) const {
    SettleCounts();
    return nodes_[i];
  }
  const KZNode* Nodes() const {
    SettleCounts();
    return nodes_;
  }
  KZDBHdr& Header() { return *header_; }
  bool Mapped() const { return mapped_; }
  std::uint32_t Threshold() const { return threshold_; }
  void SetThreshold(std::uint32_t t) { threshold_ = t; }

  std::uint32_t SlotsUsed() const { return nodes_[kRootNode].suffixNext; }
  // Slots that may be used: the header's capacity, within the array's size.
  std::uint32_t Capacity() const { return header_->capacity < slots_ ? header_->capacity : slots_; }
  std::uint32_t LiveCount() const { return SlotsUsed() - FreeCount(); }
  bool Full() const { return nodes_[kRootNode].next == 0 && SlotsUsed() >= Capacity(); }

  // For a frozen base: from now on Step notes, the first time it meets a
  // child list, whether the list lies in consecutive records in ascending
  // symbol order, and then finds children in it by halving. The note and a
  // copy of the run's symbols cost two bytes per record, in pages that are
  // backed only once touched.
  void PrepareFrozen();

  // While a growing base learns, its records may hold deferred counts: each
  // node's `total` and `spam` only what was counted with it as the deepest
  // context, the sums over its suffix tree made when they are needed. This
  // makes every record's counts what counting the whole suffix chain of each
  // byte would have made them. Every operation below that reads or changes
  // counts, and every access to the records above, does it first.
  void SettleCounts() const {
    if (deferred_) SumSuffixTrees();
  }
  bool CountsDeferred() const { return deferred_; }
  // Whether learning may defer counts (on by default). Off, learning counts
  // every suffix chain in full: the reference the deferred counts must equal.
  void AllowDeferring(bool allowed);

  // Learning. LearnBytes walks one prepared text (the header's text and byte
  // counts are the base's business).
  void LearnBytes(const std::uint8_t* text, std::uint32_t length, bool isSpam, bool unlearn);
  std::uint32_t Step(std::uint32_t context, std::uint8_t byte) const {
    for (std::uint32_t x = context;; x = nodes_[x].suffix) {
      if (x == kRootNode) return std::uint32_t{byte} + 1;
      if (std::uint32_t c = ChildOf(x, byte); c != 0) return c;
    }
  }
  std::uint32_t StepGrow(std::uint32_t context, std::uint8_t byte);
  std::uint32_t NewNode(std::uint32_t parent, std::uint32_t suffix);
  void LinkNode(std::uint32_t node);
  std::uint32_t AllocNode();
  void StartPass();
  // Between passes: packs the nodes, siblings side by side (see the .cpp).
  void Relayout();
  // Squeezes the free slots out, the nodes keeping their order and counts, so
  // that walks of what a sweep left cover less memory. A broken tree (a link
  // to a free slot or past the slots in use) throws before anything moves.
  // A mapped store's slots are its file's: they stay as they are.
  void Compact();

  // Making room and checking the tree.
  void Condemn(std::uint32_t node);
  void CondemnSubtree(std::uint32_t node);
  std::uint32_t Sweep();
  void Verify() const;  // throws "Error: Structure verification failure."
  std::uint32_t FreeCount() const;
  std::uint32_t RootChildCount() const;

  // Finishing (kz_finish.cpp).
  void Prune(std::uint32_t node);
  void Restructure();

  // Classification (kz_classify.cpp): true for spam; writes both scores.
  bool Classify(const std::uint8_t* text, std::uint32_t length, float escape, std::uint32_t minCount,
                float* spamScore, float* nonSpamScore) const;

  // Writes the node array, capacity x 40 bytes (kz_base_file.cpp).
  void Save(const char* path) const;

  // The contexts a walk of Step visits, for a frozen store: out[k] is the
  // context at position from + k, given the context at from - 1, for
  // to - from <= kContextChunk positions (kz_classify.cpp). Several walkers
  // take parts of the span at once, each starting a little before its part;
  // wherever one's contexts differ from the walk's before they agree, they are
  // stepped afresh, so every context is the one the walk reaches.
  static constexpr std::uint32_t kContextChunk = 4096;
  static constexpr std::uint32_t kAhead = 8;  // positions whose records are fetched ahead
  void WalkContexts(const std::uint8_t* text, std::uint32_t from, std::uint32_t to, std::uint32_t before,
                    std::uint32_t* out) const;
  // Calls visit(position, context) for every position in order, as the walk
  // from `first` (the context at position 0) reaches them.
  template <class Visit>
  void ForEachContext(const std::uint8_t* text, std::uint32_t length, std::uint32_t first, Visit&& visit) const {
    if (length == 0) return;
    visit(std::uint32_t{0}, first);
    std::uint32_t contexts[kContextChunk];
    std::uint32_t before = first;
    for (std::uint32_t from = 1; from < length;) {
      std::uint32_t to = length - from > kContextChunk ? from + kContextChunk : length;
      WalkContexts(text, from, to, before, contexts);
      for (std::uint32_t i = from; i < to; ++i) {
        // The visits read each context's record and its parent's: ask for
        // them ahead, so that the misses of several positions overlap.
        if (i + kAhead < to) {
          const KZNode* ahead = &nodes_[contexts[i + kAhead - from]];
          __builtin_prefetch(ahead);
          __builtin_prefetch(&ahead->prevTotal);
        }
        if (i + kAhead / 2 < to) {
          const KZNode* parent = &nodes_[nodes_[contexts[i + kAhead / 2 - from]].parent];
          __builtin_prefetch(parent);
          __builtin_prefetch(&parent->prevTotal);
        }
        visit(i, contexts[i - from]);
      }
      before = contexts[to - 1 - from];
      from = to;
    }
  }

 private:
  struct LevelOrder;
  struct LevelWriter;
  void CollectLevels(std::uint32_t node, std::uint32_t depth, LevelOrder& levels) const;
  void WriteNode(std::uint32_t node, LevelWriter& out, const char* failure);
  void WriteLevel(std::uint32_t level, LevelOrder& order, LevelWriter& out);
  void LayoutFixedNodes();
  // Packing's shared steps: each link of every node in use, in array order;
  // whether all of them lead to nodes in use; and the slots from `live` on
  // made never-used again.
  template <bool kFetchLinked, class Visit>
  void ForEachLink(std::uint32_t used, Visit&& visit);
  bool LinksInUse(std::uint32_t used);
  void EndPacked(std::uint32_t live, std::uint32_t used);
  void CondemnWalk(std::uint32_t node);
  void UnlinkCondemned();
  std::uint32_t MakeRoom(std::uint32_t context);
  std::uint32_t FindChild(std::uint32_t node, std::uint8_t byte);
  void PrefetchChild(std::uint32_t node, std::uint8_t byte) const;
  template <bool kSpam, bool kUnlearn>
  void CountChain(std::uint32_t node, const std::uint8_t* next);
  template <bool kSpam>
  void CountDeferred(std::uint32_t node, const std::uint8_t* next);
  template <bool kDeferred>
  std::uint32_t StepGrowWith(std::uint32_t context, std::uint8_t byte);
  template <bool kDeferred>
  bool Mixed(std::uint32_t node) const;
  template <bool kDeferred>
  bool Rare(std::uint32_t node, std::uint64_t limit) const;
  // Learns text[i..length) from context c; stops early, returning the
  // position reached, when making room changed whether counts are deferred.
  template <bool kSpam, bool kUnlearn, bool kDeferred>
  std::uint32_t LearnWith(const std::uint8_t* text, std::uint32_t length, std::uint32_t i, std::uint32_t& c,
                          bool roomMade);
  template <bool kSpam, bool kUnlearn>
  void LearnFrozen(const std::uint8_t* text, std::uint32_t length);
  // Deferred counts: the exact sums, and back from them (false, with the
  // counts left exact, when they are not sums of what learning counted).
  void SumSuffixTrees() const;
  bool DeferCounts(std::uint64_t limit);
  bool Deferred(std::uint64_t limit, bool sums);
  bool SuffixesComeFirst() const;
  bool Deferrable(std::uint64_t limit) const;
  // Counts are all 0 (a new store, a new pass): defer them if allowed.
  void DeferFromZero();
  // Wide product: threshold x multiplier must not wrap to a small limit.
  std::uint64_t BackOffLimit() const { return std::uint64_t{header_->threshold} * header_->multiplier; }
  // Keeps counts deferred for this many more counted bytes, unless a count
  // could then wrap (they are settled instead, for the rest of the pass).
  bool KeepDeferred(std::uint64_t toCome);

  static constexpr std::uint32_t kNoRun = 0xFFFFFFFFu;
  // The child with this symbol of a node whose children lie in one run (0 if
  // it has none), or kNoRun when the list must be walked.
  std::uint32_t FrozenChild(std::uint32_t node, std::uint8_t byte) const {
    if (!runs_) return kNoRun;
    std::uint32_t first = nodes_[node].firstChild;
    if (first == 0) return 0;
    std::uint32_t note = runs_[first];
    if (note == kRunUnknown) note = runs_[first] = MeasureRun(first);
    if (note == kRunScattered) return kNoRun;
    // The run's symbols, copied when it was measured: a miss no longer
    // touches the children's records, and a hit only the one it finds.
    const std::uint8_t* s = &symbols_[first];
    std::uint32_t n = note - kRunScattered;
    if (n <= 8) {
      for (std::uint32_t k = 0; k < n; ++k) {
        if (s[k] >= byte) return s[k] == byte ? first + k : 0;
      }
      return 0;
    }
    // Ascending symbols: the last one not above the byte is the child, if any.
    const std::uint8_t* at = s;
    for (; n > 1;) {
      std::uint32_t half = n / 2;
      at = at[half] <= byte ? at + half : at;
      n -= half;
    }
    return *at == byte ? first + static_cast<std::uint32_t>(at - s) : 0;
  }
  // The note for a list starting at this record (see runs_).
  std::uint8_t MeasureRun(std::uint32_t first) const;
  // One look of a walk in a prepared frozen store: the child of x with this
  // byte, or 0 when the walk goes on at x's suffix (kz_classify.cpp). Runs of
  // up to kProbedRun children are looked at without branching on the data.
  static constexpr std::uint32_t kProbedRun = 16;
  std::uint32_t Probe(std::uint32_t x, std::uint8_t byte) const;
  // c's next sibling. Packing puts most siblings side by side, so the record
  // after c is taken as the next one on a guess that the branch checks: the
  // walk then goes on without waiting for c's link, and the loads of a run
  // of siblings overlap instead of following one another.
  std::uint32_t NextSibling(std::uint32_t c) const {
    std::uint32_t next = nodes_[c].next;
    if (__builtin_expect(next == c + 1, 1)) {
      ++c;
      asm("" : "+r"(c));  // keeps the compiler from turning the guess back into the link
      return c;
    }
    return next;
  }
  // The child of x with this byte, or 0: from the run noted for x's
  // children, else by walking their list.
  std::uint32_t ChildOf(std::uint32_t x, std::uint8_t byte) const {
    if (std::uint32_t c = FrozenChild(x, byte); c != kNoRun) return c;
    for (std::uint32_t c = nodes_[x].firstChild; c != 0; c = nodes_[c].next) {
      if (nodes_[c].symbol == byte) return c;
      if (nodes_[c].symbol > byte) break;
    }
    return 0;
  }

  KZNode* nodes_ = nullptr;
  std::uint32_t slots_ = 0;  // records the array holds
  KZDBHdr* header_;
  bool mapped_ = false;
  std::uint32_t threshold_;
  // Long child lists of a growing base in private memory; none for a mapped one.
  std::unique_ptr<KZChildIndex> index_;
  bool indexPaused_ = false;  // the index gave its memory back to the store
  // By the first record of a child list, once Step has met it: kRunScattered
  // when the list is to be walked, else kRunScattered + n when the list is the
  // n consecutive records from there, symbols ascending; kRunUnknown before.
  // None unless prepared.
  static constexpr std::uint8_t kRunUnknown = 0;
  static constexpr std::uint8_t kRunScattered = 1;
  static constexpr std::uint32_t kLongestRun = 254;
  std::uint8_t* runs_ = nullptr;
  // Beside runs_ in the same allocation: the symbol of every record of a
  // measured run, so that finding a child reads bytes, not 40-byte records.
  std::uint8_t* symbols_ = nullptr;
  // Deferred counts (see SettleCounts). While deferred, flags bits 1 and 2
  // say the node's suffix tree has a spam or a non-spam occurrence, and bits
  // 3 to 7 hold min(its total, deferLimit_): exactly what learning asks of
  // the sums. The bits are cleared when the counts are settled.
  mutable bool deferred_ = false;
  bool deferAllowed_ = true;
  bool deferBlocked_ = false;           // the counts are no sums of learning: stay exact this pass
  std::uint64_t deferLimit_ = 0;        // the back-off limit the capped totals are taken against
  std::uint64_t deferredRoot_ = 0;      // the root's exact total, bounding every other
};
