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
//
// One file per idea: the private store's constructor, the destructor, the
// fixed nodes and the frozen store's notes in kz_neurons.cpp; the mapped
// store's constructor and saving in kz_base_file.cpp; growing the tree in
// kz_grow.cpp; deferred counts in kz_deferred_counts.cpp; learning in
// kz_learn.cpp; the structure check in kz_structure_check.cpp; condemning and
// sweeping in kz_sweep.cpp; packing and compaction in kz_pack.cpp; finishing
// in kz_finish.cpp; classification in kz_classify.cpp. The hot inline bodies
// follow the class.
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

// Asks for a record ahead of its use. A 40-byte record may straddle two cache
// lines, so both are fetched.
inline void PrefetchRecord(const KZNode* n) {
  __builtin_prefetch(n);
  __builtin_prefetch(&n->prevTotal);
}

class KZNeurons {
 public:
  // capacity slots of zeroed private memory, untouched beyond the fixed nodes
  // (kz_neurons.cpp, with the destructor).
  KZNeurons(KZDBHdr* header, std::uint32_t threshold);
  // Maps the node file through the registry: slots records (0: the header's
  // capacity) of 40 bytes (kz_base_file.cpp).
  KZNeurons(KZDBHdr* header, const char* path, char mode, std::uint32_t threshold, std::uint32_t slots = 0);
  ~KZNeurons();
  KZNeurons(const KZNeurons&) = delete;
  KZNeurons& operator=(const KZNeurons&) = delete;

  // The records with every count exact (see SettleCounts).
  KZNode& Node(std::uint32_t i);
  const KZNode& Node(std::uint32_t i) const;
  const KZNode* Nodes() const;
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
  // counts, and every access to the records above, does it first
  // (kz_deferred_counts.cpp).
  void SettleCounts() const;
  bool CountsDeferred() const { return deferred_; }
  // Whether learning may defer counts (on by default). Off, learning counts
  // every suffix chain in full: the reference the deferred counts must equal.
  void AllowDeferring(bool allowed);

  // Learning (kz_learn.cpp). LearnBytes walks one prepared text (the header's
  // text and byte counts are the base's business); StartPass sets the counts
  // aside as the previous pass's and packs the store.
  void LearnBytes(const std::uint8_t* text, std::uint32_t length, bool isSpam, bool unlearn);
  void StartPass();
  // The context after `context` and `byte`, without growing: the longest
  // suffix of the two that is a node (below the class).
  std::uint32_t Step(std::uint32_t context, std::uint8_t byte) const;

  // Growing the tree (kz_grow.cpp): the same step, growing where learning
  // allows; a new node with its links (its suffix when the store is full); a
  // node linked into its parent's and its suffix's lists; a free slot (0 when
  // none is left).
  std::uint32_t StepGrow(std::uint32_t context, std::uint8_t byte);
  std::uint32_t NewNode(std::uint32_t parent, std::uint32_t suffix);
  void LinkNode(std::uint32_t node);
  std::uint32_t AllocNode();

  // Packing (kz_pack.cpp). Between passes: packs the nodes, siblings side by
  // side (see the .cpp).
  void Relayout();
  // The same within a pass that no earlier pass counted for (every
  // `prevTotal` 0), the counts kept; returns node's new number. Making room
  // does it in such a pass unless told not to (on by default; off, the
  // store keeps the slots the sweeps freed scattered, as the reference the
  // packed store must learn like).
  std::uint32_t RelayoutKeepingCounts(std::uint32_t node);
  void AllowPackingWhileLearning(bool allowed) { packWhileLearning_ = allowed; }
  // Squeezes the free slots out, the nodes keeping their order and counts, so
  // that walks of what a sweep left cover less memory. A broken tree (a link
  // to a free slot or past the slots in use) throws before anything moves.
  // A mapped store's slots are its file's: they stay as they are.
  void Compact();

  // Making room (kz_sweep.cpp): marking rare subtrees, then freeing them.
  void Condemn(std::uint32_t node);
  void CondemnSubtree(std::uint32_t node);
  std::uint32_t Sweep();
  // Checking the tree (kz_structure_check.cpp).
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
  // Positions whose records ForEachContext fetches ahead, their parents' at
  // half the distance (a parent's number is read from the record first). A
  // visit takes a small part of a miss to memory, so a fetch is asked for
  // several visits early, and the fetches of several positions overlap. Set
  // when the walkers came in (bench/README.md, "Speed work, second round");
  // no other distance is recorded there.
  static constexpr std::uint32_t kAhead = 8;
  void WalkContexts(const std::uint8_t* text, std::uint32_t from, std::uint32_t to, std::uint32_t before,
                    std::uint32_t* out) const;
  // Calls visit(position, context) for every position in order, as the walk
  // from `first` (the context at position 0) reaches them.
  template <class Visit>
  void ForEachContext(const std::uint8_t* text, std::uint32_t length, std::uint32_t first,
                      Visit&& visit) const;

 private:
  // Saving's layout (kz_base_file.cpp).
  struct LevelOrder;
  struct LevelWriter;
  void CollectLevels(std::uint32_t node, std::uint32_t depth, LevelOrder& levels) const;
  void WriteNode(std::uint32_t node, LevelWriter& out, const char* failure);
  void WriteLevel(std::uint32_t level, LevelOrder& order, LevelWriter& out);
  // The root and the order-1 nodes of a new store (kz_neurons.cpp).
  void LayoutFixedNodes();

  // Growing (kz_grow.cpp): the child of a growing node, through the index for
  // long lists; one step, growing where the child found is mixed; whether a
  // node has seen both classes.
  std::uint32_t FindChild(std::uint32_t node, std::uint8_t byte);
  template <bool kDeferred>
  std::uint32_t StepGrowWith(std::uint32_t context, std::uint8_t byte);
  template <bool kDeferred>
  bool Mixed(std::uint32_t node) const;

  // Learning (kz_learn.cpp). Each counted byte goes either up its whole
  // suffix chain (CountChain) or, with deferred counts, to its deepest
  // context alone (CountDeepest); either fetches the next byte's child lists.
  void PrefetchChild(std::uint32_t node, std::uint8_t byte) const;
  template <bool kSpam, bool kUnlearn>
  void CountChain(std::uint32_t node, const std::uint8_t* next);
  template <bool kSpam>
  void CountDeepest(std::uint32_t node, const std::uint8_t* next);
  template <bool kDeferred>
  bool Rare(std::uint32_t node, std::uint64_t limit) const;
  // Raises the threshold and sweeps rare subtrees away; returns the context
  // to go on from.
  std::uint32_t MakeRoom(std::uint32_t context);
  // Learns text[i..length) from context c; stops early, returning the
  // position reached, when making room changed whether counts are deferred.
  template <bool kSpam, bool kUnlearn, bool kDeferred>
  std::uint32_t LearnWith(const std::uint8_t* text, std::uint32_t length, std::uint32_t i, std::uint32_t& c,
                          bool roomMade);
  template <bool kSpam, bool kUnlearn>
  void LearnFrozen(const std::uint8_t* text, std::uint32_t length);
  // Wide product: threshold x multiplier must not wrap to a small limit.
  std::uint64_t BackOffLimit() const { return std::uint64_t{header_->threshold} * header_->multiplier; }

  // Deferred counts (kz_deferred_counts.cpp). SumSuffixTrees makes the exact
  // counts from the deferred ones; UnsumSuffixTrees takes them apart again
  // and EnterDeferred then keeps them deferred, unless they were no sums of
  // what learning counted (false: the counts are left exact and deferring is
  // blocked for the pass).
  void SumSuffixTrees() const;
  bool UnsumSuffixTrees(std::uint64_t limit);
  bool EnterDeferred(std::uint64_t limit, bool sums);
  bool SuffixesComeFirst() const;
  // Whether counts may be deferred against this back-off limit.
  bool MayDefer(std::uint64_t limit) const;
  // Counts are all 0 (a new store, a new pass): defer them if allowed.
  void DeferFromZero();
  // Keeps counts deferred for this many more counted bytes, unless a count
  // could then wrap (they are settled instead, for the rest of the pass).
  bool ReserveDeferredBytes(std::uint64_t toCome);

  // Condemning and sweeping (kz_sweep.cpp).
  void CondemnWalk(std::uint32_t node);
  void UnlinkCondemned();

  // Packing's shared steps (kz_pack.cpp): each link of every node in use, in
  // array order; whether all of them lead to nodes in use; and the slots from
  // `live` on made never-used again.
  template <bool kFetchLinked, class Visit>
  void ForEachLink(std::uint32_t used, Visit&& visit);
  template <bool kKeepCounts>
  std::uint32_t Pack(std::uint32_t node);
  bool LinksInUse(std::uint32_t used);
  void EndPacked(std::uint32_t live, std::uint32_t used);

  // Looking children up in a frozen store (below the class; MeasureRun in
  // kz_neurons.cpp, Probe in kz_classify.cpp).
  static constexpr std::uint32_t kNoRun = 0xFFFFFFFFu;
  // The child with this symbol of a node whose children lie in one run (0 if
  // it has none), or kNoRun when the list must be walked.
  std::uint32_t FrozenChild(std::uint32_t node, std::uint8_t byte) const;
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
  std::uint32_t NextSibling(std::uint32_t c) const;
  // The child of x with this byte, or 0: from the run noted for x's
  // children, else by walking their list.
  std::uint32_t ChildOf(std::uint32_t x, std::uint8_t byte) const;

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
  // say the node's suffix tree has a spam or a non-spam occurrence, and
  // min(its total, deferLimit_), exactly what learning asks of the sums, is
  // in flags bits 3 to 7 up to a limit of 31 and in caps_[node] above
  // (wideCaps_): a look at caps_ is one more load from memory, which a
  // small limit spares. The bits are cleared when the counts are settled;
  // the caps are made afresh whenever deferring starts. A private store's
  // caps take two bytes a slot, backed as slots come into use; a mapped
  // store has none and never defers.
  std::uint16_t* caps_ = nullptr;
  bool wideCaps_ = false;
  mutable bool deferred_ = false;
  bool deferAllowed_ = true;
  bool deferBlocked_ = false;           // the counts are no sums of learning: stay exact this pass
  // No pass has counted yet, so every `prevTotal` is 0: making room may
  // pack the store, whose records a first pass otherwise finds scattered
  // wherever the sweeps freed slots.
  bool firstCounts_ = true;
  bool packWhileLearning_ = true;
  std::uint64_t deferLimit_ = 0;        // the back-off limit the capped totals are taken against
  std::uint64_t deferredRoot_ = 0;      // the root's exact total, bounding every other
};

// The hot bodies, inline so that the walks and the learning loop take them in.

inline KZNode& KZNeurons::Node(std::uint32_t i) {
  SettleCounts();
  return nodes_[i];
}

inline const KZNode& KZNeurons::Node(std::uint32_t i) const {
  SettleCounts();
  return nodes_[i];
}

inline const KZNode* KZNeurons::Nodes() const {
  SettleCounts();
  return nodes_;
}

inline void KZNeurons::SettleCounts() const {
  if (deferred_) SumSuffixTrees();
}

inline std::uint32_t KZNeurons::Step(std::uint32_t context, std::uint8_t byte) const {
  for (std::uint32_t x = context;; x = nodes_[x].suffix) {
    if (x == kRootNode) return std::uint32_t{byte} + 1;
    if (std::uint32_t c = ChildOf(x, byte); c != 0) return c;
  }
}

template <class Visit>
void KZNeurons::ForEachContext(const std::uint8_t* text, std::uint32_t length, std::uint32_t first,
                               Visit&& visit) const {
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
      if (i + kAhead < to) PrefetchRecord(&nodes_[contexts[i + kAhead - from]]);
      if (i + kAhead / 2 < to)
        PrefetchRecord(&nodes_[nodes_[contexts[i + kAhead / 2 - from]].parent]);
      visit(i, contexts[i - from]);
    }
    before = contexts[to - 1 - from];
    from = to;
  }
}

inline std::uint32_t KZNeurons::FrozenChild(std::uint32_t node, std::uint8_t byte) const {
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

inline std::uint32_t KZNeurons::NextSibling(std::uint32_t c) const {
  std::uint32_t next = nodes_[c].next;
  if (__builtin_expect(next == c + 1, 1)) {
    ++c;
    asm("" : "+r"(c));  // keeps the compiler from turning the guess back into the link
    return c;
  }
  return next;
}

inline std::uint32_t KZNeurons::ChildOf(std::uint32_t x, std::uint8_t byte) const {
  if (std::uint32_t c = FrozenChild(x, byte); c != kNoRun) return c;
  for (std::uint32_t c = nodes_[x].firstChild; c != 0; c = nodes_[c].next) {
    if (nodes_[c].symbol == byte) return c;
    if (nodes_[c].symbol > byte) break;
  }
  return 0;
}
