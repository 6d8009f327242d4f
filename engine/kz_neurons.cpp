#include "engine/kz_neurons.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/kz_bits.h"
#include "engine/kz_classify.h"
#include "engine/kz_filemap.h"
#include "engine/kz_trace.h"
#include "platform/win/virtual_memory.h"

void VerificationFailure() { throw std::runtime_error("Error: Structure verification failure."); }

namespace {

// A child list this long is worth indexing once learning has walked it.
constexpr std::uint32_t kIndexedWalk = 16;

// Deferred counts: the flags bits beside kFlagCondemned (see the header).
constexpr std::uint8_t kSeenSpam = 0x02;
constexpr std::uint8_t kSeenHam = 0x04;
constexpr std::uint8_t kSeenBoth = kSeenSpam | kSeenHam;
constexpr unsigned kCapShift = 3;
constexpr std::uint8_t kCapMask = 0xF8;
constexpr std::uint64_t kLargestCap = kCapMask >> kCapShift;
constexpr std::uint8_t kCapOne = 1u << kCapShift;
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;
constexpr std::uint64_t kLargestRootTotal = 0xFFFFFFFFu;  // no count may wrap while deferred

}  // namespace

KZNeurons::KZNeurons(KZDBHdr* header, std::uint32_t threshold) : header_(header), threshold_(threshold) {
  if (header_->capacity < kFixedNodes) throw std::runtime_error("Capacity below the fixed nodes.");
  std::size_t bytes = static_cast<std::size_t>(header_->capacity) * kNodeBytes;
  // Zeroed pages that the host backs only when touched: a large base costs
  // nothing up front.
  void* p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE);
  if (!p) p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!p) throw std::bad_alloc();
  nodes_ = static_cast<KZNode*>(p);
  slots_ = header_->capacity;
  LayoutFixedNodes();
  DeferFromZero();
  try {
    index_ = std::make_unique<KZChildIndex>(slots_);
  } catch (const std::bad_alloc&) {
    index_.reset();  // learning walks the lists alone
  }
}

KZNeurons::~KZNeurons() {
  if (runs_) VirtualFree(runs_, 0, MEM_RELEASE);
  if (!nodes_) return;
  if (mapped_) {
    try {
      KZFilemap::unmap(nodes_);
    } catch (const std::exception& e) {
      KZTrace(std::string("~KZNeurons() - ") + e.what());
    }
  } else {
    VirtualFree(nodes_, 0, MEM_RELEASE);
  }
}

void KZNeurons::LayoutFixedNodes() {
  KZNode& root = nodes_[kRootNode];
  root = KZNode{};
  root.firstChild = 1;
  root.suffixHead = 256;
  root.suffixNext = kFixedNodes;
  for (std::uint32_t b = 0; b < 256; ++b) {
    KZNode& n = nodes_[b + 1];
    n = KZNode{};
    n.symbol = static_cast<std::uint8_t>(b);
    n.depth = 1;
    n.next = b < 255 ? b + 2 : 0;
    n.suffixNext = b;
  }
}

void KZNeurons::PrepareFrozen() {
  if (runs_) return;
  // The symbols are read a word pair at a time: room for the last pair.
  runs_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, std::size_t{slots_} * 2 + 2 * sizeof(std::uint64_t),
                                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!runs_) throw std::bad_alloc();
  symbols_ = runs_ + slots_;
}

std::uint8_t KZNeurons::MeasureRun(std::uint32_t first) const {
  std::uint32_t used = SlotsUsed();
  std::uint32_t n = 1;
  for (std::uint32_t c = first; nodes_[c].next != 0; ++c) {
    if (nodes_[c].next != c + 1 || c + 1 >= used || nodes_[c + 1].symbol <= nodes_[c].symbol || n == kLongestRun) {
      return kRunScattered;
    }
    ++n;
  }
  for (std::uint32_t k = 0; k < n; ++k) symbols_[first + k] = nodes_[first + k].symbol;
  return static_cast<std::uint8_t>(kRunScattered + n);
}

std::uint32_t KZNeurons::FindChild(std::uint32_t node, std::uint8_t byte) {
  // A leaf has nothing to look up, indexed or not: most contexts learning
  // starts from are leaves, and this spares them the look at the index.
  std::uint32_t first = nodes_[node].firstChild;
  if (first == 0) return 0;
  if (index_ && index_->Has(node)) return index_->Find(node, byte);
  std::uint32_t walked = 0;
  std::uint32_t found = 0;
  for (std::uint32_t c = first; c != 0; c = NextSibling(c)) {
    ++walked;
    if (nodes_[c].symbol == byte) {
      found = c;
      break;
    }
    if (nodes_[c].symbol > byte) break;
  }
  if (walked >= kIndexedWalk && index_ && !indexPaused_) index_->Add(nodes_, node);
  return found;
}

std::uint32_t KZNeurons::StepGrow(std::uint32_t context, std::uint8_t byte) {
  return deferred_ ? StepGrowWith<true>(context, byte) : StepGrowWith<false>(context, byte);
}

template <bool kDeferred>
bool KZNeurons::Mixed(std::uint32_t node) const {
  const KZNode& n = nodes_[node];
  if constexpr (kDeferred) {
    return (n.flags & kSeenBoth) == kSeenBoth;
  } else {
    return n.spam != 0 && n.spam != n.total;
  }
}

// Both counts of a context below the back-off limit.
template <bool kDeferred>
bool KZNeurons::Rare(std::uint32_t node, std::uint64_t limit) const {
  const KZNode& n = nodes_[node];
  if (n.prevTotal >= limit) return false;
  if constexpr (kDeferred) {
    return static_cast<std::uint64_t>(n.flags >> kCapShift) < limit;
  } else {
    return n.total < limit;
  }
}

// The recursion down the suffix chain, as a loop: first down to the first
// context that has the child, then back up, growing where allowed.
template <bool kDeferred>
std::uint32_t KZNeurons::StepGrowWith(std::uint32_t context, std::uint8_t byte) {
  if (context == kRootNode) return std::uint32_t{byte} + 1;
  std::uint32_t missed[kMaxDepth];
  std::uint32_t n = 0;
  std::uint32_t i;
  for (std::uint32_t x = context;;) {
    i = FindChild(x, byte);
    if (i != 0) break;
    if (n == kMaxDepth) VerificationFailure();  // a suffix chain longer than any context
    missed[n++] = x;
    x = nodes_[x].suffix;
    if (x == kRootNode) {
      i = std::uint32_t{byte} + 1;
      break;
    }
  }
  while (n > 0) {
    std::uint32_t x = missed[--n];
    const KZNode& c = nodes_[x];
    if (nodes_[i].parent == c.suffix && Mixed<kDeferred>(i) && c.depth + 1u < kMaxDepth) i = NewNode(x, i);
  }
  return i;
}

std::uint32_t KZNeurons::NewNode(std::uint32_t parent, std::uint32_t suffix) {
  std::uint32_t n = AllocNode();
  if (n == 0) return suffix;
  // The index lives in memory the store has not touched yet: the base never
  // holds more than a full store would. When the store catches up with it,
  // learning goes on without it until the next sweep. The store's pages may
  // be large ones, backed a large page ahead of the slots in use.
  std::size_t untouched = std::size_t{Capacity() - SlotsUsed()} * kNodeBytes;
  if (index_ && !indexPaused_ && index_->Bytes() + kLargePageBytes > untouched) {
    index_->Clear();
    indexPaused_ = true;
  }
  KZNode& node = nodes_[n];
  node = KZNode{};
  node.symbol = nodes_[suffix].symbol;
  node.suffix = suffix;
  node.parent = parent;
  LinkNode(n);
  node.depth = static_cast<std::uint16_t>(nodes_[parent].depth + 1);
  return n;
}

void KZNeurons::LinkNode(std::uint32_t node) {
  KZNode& n = nodes_[node];
  std::uint32_t* link = &nodes_[n.parent].firstChild;
  while (*link != 0 && nodes_[*link].symbol < n.symbol) link = &nodes_[*link].next;
  n.next = *link;
  *link = node;
  KZNode& s = nodes_[n.suffix];
  n.suffixNext = s.suffixHead;
  s.suffixHead = node;
  if (index_ && index_->Has(n.parent)) index_->Insert(n.parent, n.symbol, node);
}

std::uint32_t KZNeurons::AllocNode() {
  KZNode& root = nodes_[kRootNode];
  if (root.next != 0) {
    std::uint32_t n = root.next;
    root.next = nodes_[n].next;
    return n;
  }
  if (root.suffixNext < Capacity()) return root.suffixNext++;
  return 0;
}

namespace {

// Removing a non-spam occurrence must leave the spam count within the total,
// or the non-spam count (total - spam) would wrap around.
void UncountOne(KZNode& n) {
  if (n.total > n.spam) --n.total;
}

void UncountSpamOne(KZNode& n) {
  if (n.spam > 0) --n.spam;
  if (n.total > 0) --n.total;
}

template <bool kSpam, bool kUnlearn>
void CountOne(KZNode& n) {
  if constexpr (kUnlearn) {
    if constexpr (kSpam) {
      UncountSpamOne(n);
    } else {
      UncountOne(n);
    }
  } else {
    ++n.total;
    if constexpr (kSpam) ++n.spam;
  }
}

}  // namespace

// The next byte's contexts are the children of this chain's nodes: asking for
// them now lets their cache misses overlap instead of following one another.
void KZNeurons::PrefetchChild(std::uint32_t node, std::uint8_t byte) const {
  std::uint32_t child = index_ && index_->Has(node) ? index_->Find(node, byte) : nodes_[node].firstChild;
  // A record may straddle two cache lines; fetch both.
  __builtin_prefetch(&nodes_[child]);
  __builtin_prefetch(&nodes_[child].prevTotal);
}

template <bool kSpam, bool kUnlearn>
void KZNeurons::CountChain(std::uint32_t node, const std::uint8_t* next) {
  // In a sound tree the chain holds exactly `depth` nodes before the root.
  // Counting them off keeps the loop's end from waiting on the last load, so
  // the next byte's work overlaps this chain's cache misses; a longer chain
  // is still followed to its end below.
  std::uint32_t x = node;
  for (std::uint32_t k = nodes_[node].depth; k > 0; --k) {
    if (x == 0) break;
    KZNode& n = nodes_[x];
    CountOne<kSpam, kUnlearn>(n);
    if (next) PrefetchChild(x, *next);
    x = n.suffix;
  }
  while (x != 0) {
    KZNode& n = nodes_[x];
    CountOne<kSpam, kUnlearn>(n);
    if (next) PrefetchChild(x, *next);
    x = n.suffix;
  }
  CountOne<kSpam, kUnlearn>(nodes_[kRootNode]);
}

// Deferred: the count goes to the deepest context alone; up its suffix chain
// only the capped totals and the seen bits change, and only up to the first
// node whose capped total is at the limit and that has seen this class. Every
// node above it is there too: a suffix counts at least what its suffix
// children count, in both classes.
template <bool kSpam>
void KZNeurons::CountDeferred(std::uint32_t node, const std::uint8_t* next) {
  KZNode& d = nodes_[node];
  ++d.total;
  if constexpr (kSpam) ++d.spam;
  constexpr std::uint8_t seen = kSpam ? kSeenSpam : kSeenHam;
  const std::uint8_t cap = static_cast<std::uint8_t>(deferLimit_ << kCapShift);
  const std::uint8_t done = cap | seen;
  // The next byte looks for its child here or, mostly, one context shorter.
  if (next) {
    PrefetchChild(node, *next);
    if (d.suffix != kRootNode) PrefetchChild(d.suffix, *next);
  }
  for (std::uint32_t x = node; x != kRootNode;) {
    KZNode& n = nodes_[x];
    std::uint8_t f = n.flags;
    if ((f & (kCapMask | seen)) == done) break;
    std::uint8_t capped = f & kCapMask;
    if (capped != cap) capped = static_cast<std::uint8_t>(capped + kCapOne);
    n.flags = static_cast<std::uint8_t>((f & ~kCapMask) | capped | seen);
    x = n.suffix;
  }
}

bool KZNeurons::Deferrable(std::uint64_t limit) const {
  return deferAllowed_ && !deferBlocked_ && !mapped_ && header_->frozen == 0 && limit <= kLargestCap;
}

void KZNeurons::AllowDeferring(bool allowed) {
  SettleCounts();
  deferAllowed_ = allowed;
}

// The exact counts from the deferred ones, in one walk of the suffix tree in
// post-order (a node's suffix children before the node): a node is complete
// once all of its suffix children were added to it. The root's own count is
// what was counted on it directly.
void KZNeurons::SumSuffixTrees() const {
  deferred_ = false;
  KZNode* nodes = nodes_;
  if (SuffixesComeFirst()) {
    // Backwards through the array, every suffix child comes before its suffix.
    for (std::uint32_t i = SlotsUsed(); i-- > 1;) {
      KZNode& n = nodes[i];
      if (n.depth == 0) continue;  // a free slot
      KZNode& up = nodes[n.suffix];
      up.total += n.total;
      up.spam += n.spam;
      n.flags &= kFlagCondemned;
    }
    return;
  }
  std::uint64_t moves = 0;
  const std::uint64_t most = 2 * std::uint64_t{slots_};  // more is a cycle
  std::uint32_t x = nodes[kRootNode].suffixHead;
  while (x != 0) {
    for (std::uint32_t below; (below = nodes[x].suffixHead) != 0; x = below) {
      if (++moves > most) VerificationFailure();
    }
    for (;;) {
      if (++moves > most) VerificationFailure();
      KZNode& n = nodes[x];
      KZNode& up = nodes[n.suffix];
      up.total += n.total;
      up.spam += n.spam;
      n.flags &= kFlagCondemned;
      if (n.suffixNext != 0) {
        x = n.suffixNext;
        __builtin_prefetch(&nodes[x]);
        break;
      }
      x = n.suffix;
      if (x == kRootNode) break;
    }
  }
}

// Back from exact counts to deferred ones, in one walk of the suffix tree in
// pre-order: a node's capped total and seen bits are taken while its counts
// are still exact, before its suffix children take theirs off it.
bool KZNeurons::DeferCounts(std::uint64_t limit) {
  KZNode* nodes = nodes_;
  bool sums = nodes[kRootNode].spam <= nodes[kRootNode].total;
  deferredRoot_ = nodes[kRootNode].total;
  // One node: its capped total and seen bits while its counts are exact, then
  // its counts taken off its suffix's.
  auto defer = [&](KZNode& n) {
    KZNode& up = nodes[n.suffix];
    std::uint32_t ham = n.total - n.spam;
    std::uint8_t bits = static_cast<std::uint8_t>(std::min<std::uint64_t>(n.total, limit) << kCapShift);
    if (n.spam != 0) bits |= kSeenSpam;
    if (ham != 0) bits |= kSeenHam;
    // Learning makes every count at least the sum of its suffix children's.
    sums = sums && n.spam <= n.total && up.total >= n.total && up.spam >= n.spam && up.total - up.spam >= ham;
    up.total -= n.total;
    up.spam -= n.spam;
    n.flags = static_cast<std::uint8_t>((n.flags & kFlagCondemned) | bits);
  };
  if (SuffixesComeFirst()) {
    // Forwards through the array, every suffix comes before its suffix children.
    std::uint32_t used = SlotsUsed();
    for (std::uint32_t i = 1; i < used; ++i) {
      if (nodes[i].depth != 0) defer(nodes[i]);
    }
    return Deferred(limit, sums);
  }
  std::uint64_t moves = 0;
  const std::uint64_t most = 2 * std::uint64_t{slots_};
  std::uint32_t x = nodes[kRootNode].suffixHead;
  while (x != 0) {
    if (++moves > most) VerificationFailure();
    KZNode& n = nodes[x];
    defer(n);
    if (n.suffixHead != 0) {
      x = n.suffixHead;
      continue;
    }
    for (;;) {
      if (std::uint32_t sibling = nodes[x].suffixNext; sibling != 0) {
        x = sibling;
        __builtin_prefetch(&nodes[x]);
        break;
      }
      x = nodes[x].suffix;
      if (x == kRootNode) break;
      if (++moves > most) VerificationFailure();
    }
  }
  return Deferred(limit, sums);
}

bool KZNeurons::Deferred(std::uint64_t limit, bool sums) {
  deferred_ = true;
  deferLimit_ = limit;
  if (sums) return true;
  SumSuffixTrees();  // the subtractions undone, exactly
  deferBlocked_ = true;
  return false;
}

// Whether every node in use lies after its suffix in the array, as when no
// slot was ever reused: then one pass in array order serves for the walks of
// the suffix tree above. The pass only reads, in order.
bool KZNeurons::SuffixesComeFirst() const {
  std::uint32_t used = SlotsUsed();
  for (std::uint32_t i = kFixedNodes; i < used; ++i) {
    if (nodes_[i].depth != 0 && nodes_[i].suffix >= i) return false;
  }
  return true;
}

// Raises the threshold and sweeps rare subtrees away; returns the context to
// go on from.
std::uint32_t KZNeurons::MakeRoom(std::uint32_t context) {
  bool wasDeferred = deferred_;
  SettleCounts();
  KZDBHdr& h = *header_;
  std::uint32_t t = h.threshold;
  std::uint32_t raise = std::max<std::uint32_t>(1, t / 2);
  t = t > std::numeric_limits<std::uint32_t>::max() - raise ? std::numeric_limits<std::uint32_t>::max() : t + raise;
  h.threshold = t;
  threshold_ = t;
  Condemn(kRootNode);
  Sweep();
  if (std::uint64_t limit = BackOffLimit(); wasDeferred && Deferrable(limit)) DeferCounts(limit);
  // The sweep may have freed the current context; start again from the root.
  return nodes_[context].depth == 0 ? kRootNode : context;
}

bool KZNeurons::KeepDeferred(std::uint64_t toCome) {
  if (deferredRoot_ + toCome <= kLargestRootTotal) {
    deferredRoot_ += toCome;
    return true;
  }
  SumSuffixTrees();
  deferBlocked_ = true;
  return false;
}

template <bool kSpam, bool kUnlearn, bool kDeferred>
std::uint32_t KZNeurons::LearnWith(const std::uint8_t* text, std::uint32_t length, std::uint32_t i,
                                   std::uint32_t& c, bool roomMade) {
  for (; i < length; ++i) {
    if (roomMade) {
      roomMade = false;  // made for this byte already
    } else if (Full()) {
      c = MakeRoom(c);
      if (deferred_ != kDeferred) return i;
      if constexpr (kDeferred) {
        if (!KeepDeferred(length - i)) return i;
      }
    }
    std::uint64_t limit = BackOffLimit();
    while (c != kRootNode && Rare<kDeferred>(c, limit)) c = nodes_[c].suffix;
    c = StepGrowWith<kDeferred>(c, text[i]);
    const std::uint8_t* next = i + 1 < length ? &text[i + 1] : nullptr;
    if constexpr (kDeferred) {
      CountDeferred<kSpam>(c, next);
    } else {
      CountChain<kSpam, kUnlearn>(c, next);
    }
  }
  return length;
}

// A frozen store only counts. Its time goes to counting the chains, each of
// which fetches the next one ahead (the next context's chain is made of the
// children of this one's nodes with the next byte), so its steps are taken
// one after another.
template <bool kSpam, bool kUnlearn>
void KZNeurons::LearnFrozen(const std::uint8_t* text, std::uint32_t length) {
  std::uint32_t c = kRootNode;
  for (std::uint32_t i = 0; i < length; ++i) {
    c = Step(c, text[i]);
    CountChain<kSpam, kUnlearn>(c, i + 1 < length ? &text[i + 1] : nullptr);
  }
}

void KZNeurons::LearnBytes(const std::uint8_t* text, std::uint32_t length, bool isSpam, bool unlearn) {
  const KZDBHdr& h = *header_;
  if (h.frozen != 0) {
    SettleCounts();
    if (unlearn) {
      isSpam ? LearnFrozen<true, true>(text, length) : LearnFrozen<false, true>(text, length);
    } else {
      isSpam ? LearnFrozen<true, false>(text, length) : LearnFrozen<false, false>(text, length);
    }
    return;
  }
  if (unlearn) {
    SettleCounts();
  } else {
    std::uint64_t limit = BackOffLimit();
    if (deferred_ && limit != deferLimit_) SumSuffixTrees();
    if (!deferred_ && Deferrable(limit)) DeferCounts(limit);
    if (deferred_) KeepDeferred(length);
  }
  std::uint32_t c = kRootNode;
  // Making room may turn deferring on or off mid-text; the rest of the text
  // then goes on in the other way, from the same byte, for which room has
  // been made already (the first byte included).
  bool roomMade = false;
  for (std::uint32_t i = 0, at; i < length; i = at, roomMade = true) {
    if (deferred_) {
      at = isSpam ? LearnWith<true, false, true>(text, length, i, c, roomMade)
                  : LearnWith<false, false, true>(text, length, i, c, roomMade);
    } else if (unlearn) {
      at = isSpam ? LearnWith<true, true, false>(text, length, i, c, roomMade)
                  : LearnWith<false, true, false>(text, length, i, c, roomMade);
    } else {
      at = isSpam ? LearnWith<true, false, false>(text, length, i, c, roomMade)
                  : LearnWith<false, false, false>(text, length, i, c, roomMade);
    }
  }
}

void KZNeurons::StartPass() {
  SettleCounts();
  std::uint32_t used = SlotsUsed();
  for (std::uint32_t i = 0; i < used; ++i) {
    KZNode& n = nodes_[i];
    n.prevTotal = n.total;
    n.total = 0;
    n.spam = 0;
  }
  if (header_->frozen == 0 && !mapped_) Relayout();
  deferBlocked_ = false;
  DeferFromZero();
}

void KZNeurons::DeferFromZero() {
  if (std::uint64_t limit = BackOffLimit(); Deferrable(limit)) {
    deferred_ = true;  // all counts are 0, deferred or not
    deferLimit_ = limit;
    deferredRoot_ = 0;
  }
}

namespace {

// A walk over a tree of lists, one node per Step: from a node to its first
// listed node; with none, to its next sibling; with none, up through the back
// link until a node with a next sibling is found; done when it climbs back to
// the start. The structure check walks the child tree and the suffix tree
// in parts (SplitWalk), and makes one such walk from the root when a part
// meets what a sound tree would not give it.
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext, std::uint32_t KZNode::*kUp>
struct TreeWalk {
  const KZNode* nodes;
  std::uint32_t start;
  std::uint32_t limit;
  std::uint32_t x;
  std::uint32_t count = 1;

  TreeWalk(const KZNode* n, std::uint32_t from, std::uint32_t most)
      : nodes(n), start(from), limit(most), x(n[from].*kHead) {}
  bool Done() const { return x == 0; }
  void Step() {
    if (++count > limit) VerificationFailure();
    const KZNode& n = nodes[x];
    __builtin_prefetch(&nodes[n.*kNext]);
    if (n.*kHead != 0) {
      x = n.*kHead;
      return;
    }
    for (;;) {
      if (nodes[x].*kNext != 0) {
        x = nodes[x].*kNext;
        return;
      }
      x = nodes[x].*kUp;
      if (x == start) {
        x = 0;
        return;
      }
    }
  }
};

// The same walk from the root, in parts: the walks below the nodes of the
// root's own list (the fixed nodes, in a sound tree), kParts of them taking
// turns, so that their cache misses overlap instead of following one another.
// Each part makes exactly the moves the whole walk makes from where the part
// starts; the whole walk passes from one part to the next where the part
// climbs back to its first node. When every part ends so, the parts' counts
// add up to the whole walk's. When one does not (it climbs to the root, or
// runs past the limit), the whole walk is made afresh and decides: a broken
// tree is judged exactly as the walk alone judges it.
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext, std::uint32_t KZNode::*kUp>
class SplitWalk {
 public:
  SplitWalk(const KZNode* n, std::uint32_t most) : nodes_(n), limit_(most), nextStart_(n[kRootNode].*kHead) {
    for (Part& p : parts_) {
      if (!whole_) Begin(p);
    }
  }
  bool Done() const { return whole_ ? whole_->Done() : running_ == 0; }
  std::uint64_t Count() const { return whole_ ? whole_->count : 1 + counted_; }
  void Step() {
    if (whole_) {
      whole_->Step();
      return;
    }
    for (Part& p : parts_) {
      if (p.x != 0) Advance(p);
      if (whole_) return;
    }
  }

 private:
  static constexpr std::uint32_t kParts = 8;
  struct Part {
    std::uint32_t start = 0;
    std::uint32_t x = 0;  // the node to look at next; 0 when the part is idle
    std::uint32_t count = 0;
  };

  // Takes the next node of the root's list for the part, if any is left.
  void Begin(Part& p) {
    for (;;) {
      if (nextStart_ == 0) {
        p.x = 0;
        // The last part ended: the whole walk then climbs from the list's last
        // node, and ends only if that climb reaches the root.
        if (running_ == 0 && lastStart_ != 0 && (nodes_[lastStart_].*kUp != kRootNode || 1 + counted_ > limit_)) {
          GiveUp();
        }
        return;
      }
      if (++starts_ > limit_) {
        GiveUp();
        return;
      }
      p.start = lastStart_ = nextStart_;
      nextStart_ = nodes_[p.start].*kNext;
      p.count = 1;
      p.x = nodes_[p.start].*kHead;
      if (p.x != 0) {
        ++running_;
        return;
      }
      counted_ += 1;  // a first node with nothing below it
    }
  }
  void Advance(Part& p) {
    if (++p.count > limit_) {
      GiveUp();
      return;
    }
    const KZNode& n = nodes_[p.x];
    __builtin_prefetch(&nodes_[n.*kNext]);
    if (n.*kHead != 0) {
      p.x = n.*kHead;
      return;
    }
    for (;;) {
      if (nodes_[p.x].*kNext != 0) {
        p.x = nodes_[p.x].*kNext;
        return;
      }
      p.x = nodes_[p.x].*kUp;
      if (p.x == p.start) {
        counted_ += p.count;
        --running_;
        Begin(p);
        return;
      }
      if (p.x == kRootNode) {
        GiveUp();
        return;
      }
    }
  }
  void GiveUp() { whole_.emplace(nodes_, kRootNode, limit_); }

  const KZNode* nodes_;
  std::uint32_t limit_;
  std::uint32_t nextStart_;      // the next node of the root's list no part has taken
  std::uint32_t lastStart_ = 0;  // the last one taken
  std::uint64_t starts_ = 0;
  std::uint64_t counted_ = 0;  // what the ended parts counted
  std::uint32_t running_ = 0;  // parts under way
  Part parts_[kParts];
  std::optional<TreeWalk<kHead, kNext, kUp>> whole_;
};

using SplitChildWalk = SplitWalk<&KZNode::firstChild, &KZNode::next, &KZNode::parent>;
using SplitSuffixWalk = SplitWalk<&KZNode::suffixHead, &KZNode::suffixNext, &KZNode::suffix>;

// The free list, counted; more entries than slots means a cycle.
struct FreeWalk {
  const KZNode* nodes;
  std::uint32_t limit;
  std::uint32_t x;
  std::uint32_t count = 0;

  FreeWalk(const KZNode* n, std::uint32_t most) : nodes(n), limit(most), x(n[kRootNode].next) {}
  bool Done() const { return x == 0; }
  void Step() {
    if (++count > limit) VerificationFailure();
    x = nodes[x].next;
  }
};

// The structure check's walks (the two trees and the free list) advancing in
// turn, so that their cache misses overlap; each counts exactly what it
// would alone, and any of them failing fails the check.
class StructureCheck {
 public:
  StructureCheck(const KZNode* nodes, std::uint32_t used)
      : used_(used), tree_(nodes, used), suffixes_(nodes, used), free_(nodes, used) {}
  bool Done() const { return tree_.Done() && suffixes_.Done() && free_.Done(); }
  void Step() {
    if (!tree_.Done()) tree_.Step();
    if (!suffixes_.Done()) suffixes_.Step();
    if (!free_.Done()) free_.Step();
  }
  // Completes the walks; throws when the check fails.
  void Finish(std::uint32_t rootChildren) {
    while (!Done()) Step();
    if (tree_.Count() != suffixes_.Count()) VerificationFailure();
    std::uint64_t accounted = tree_.Count() + free_.count + 256 - rootChildren;
    if (accounted != used_) VerificationFailure();
  }

 private:
  std::uint32_t used_;
  SplitChildWalk tree_;
  SplitSuffixWalk suffixes_;
  FreeWalk free_;
};

}  // namespace

void KZNeurons::Condemn(std::uint32_t node) {
  try {
    SettleCounts();
    CondemnWalk(node);
    if (node == kRootNode) Verify();
  } catch (...) {
    KZTrace("KZN10(0)");
    throw;
  }
}

// The walk below a node, with its stack made explicit so the next sibling can
// be fetched while a child's subtree is walked.
void KZNeurons::CondemnWalk(std::uint32_t node) {
  struct Frame {
    std::uint32_t next;  // the next child to look at
    bool rare;           // the parent is rare: its children's subtrees go
  };
  auto rare = [this](std::uint32_t x) {
    const KZNode& n = nodes_[x];
    return x != kRootNode && n.depth > 1 && n.prevTotal < threshold_ && n.total < threshold_;
  };
  if (nodes_[node].flags & kFlagCondemned) return;
  std::vector<Frame> stack;
  stack.reserve(kMaxDepth);
  stack.push_back({nodes_[node].firstChild, rare(node)});
  while (!stack.empty()) {
    Frame& f = stack.back();
    std::uint32_t c = f.next;
    if (c == 0) {
      stack.pop_back();
      continue;
    }
    f.next = nodes_[c].next;
    __builtin_prefetch(&nodes_[f.next]);
    if (f.rare) {
      CondemnSubtree(c);
    } else if (!(nodes_[c].flags & kFlagCondemned)) {
      stack.push_back({nodes_[c].firstChild, rare(c)});
    }
  }
}

void KZNeurons::CondemnSubtree(std::uint32_t node) {
  SettleCounts();
  KZNode& n = nodes_[node];
  if (n.flags & kFlagCondemned) return;
  n.flags |= kFlagCondemned;
  ++header_->condemnedCount;
  for (std::uint32_t c = n.firstChild; c != 0; c = nodes_[c].next) CondemnSubtree(c);
  for (std::uint32_t s = n.suffixHead; s != 0; s = nodes_[s].suffixNext) CondemnSubtree(s);
}

std::uint32_t KZNeurons::Sweep() {
  try {
    SettleCounts();
    UnlinkCondemned();
    std::uint32_t freed = 0;
    KZNode& root = nodes_[kRootNode];
    for (std::uint32_t i = SlotsUsed(); i-- > kFixedNodes;) {
      if (nodes_[i].flags & kFlagCondemned) {
        nodes_[i] = KZNode{};
        nodes_[i].next = root.next;
        root.next = i;
        ++freed;
      }
    }
    header_->condemnedCount = 0;
    Verify();
    return freed;
  } catch (...) {
    KZTrace("KZN11)");
    throw;
  }
}

namespace {

// Removes every condemned node from the lists of one kind (child lists, or
// suffix-children lists) of the nodes reachable from a start without passing
// a condemned node: the recursion "filter my list, descending into each node
// kept", with its stack made explicit so that several walks can take turns
// and their cache misses overlap. The two kinds of walk change different
// fields.
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext>
class UnlinkWalk {
 public:
  explicit UnlinkWalk(KZNode* nodes) : nodes_(nodes) { stack_.reserve(kMaxDepth); }
  // Filters the lists below `start`; done at once when there is none.
  void Start(std::uint32_t start) { link_ = &(nodes_[start].*kHead); }
  bool Done() const { return link_ == nullptr; }
  void Step() {
    std::uint32_t c = *link_;
    if (c == 0) {
      if (stack_.empty()) {
        link_ = nullptr;
      } else {
        link_ = stack_.back();
        stack_.pop_back();
      }
      return;
    }
    KZNode& n = nodes_[c];
    if (n.flags & kFlagCondemned) {
      *link_ = n.*kNext;
      return;
    }
    __builtin_prefetch(&nodes_[n.*kNext]);
    stack_.push_back(&(n.*kNext));
    link_ = &(n.*kHead);
  }

 private:
  KZNode* nodes_;
  std::uint32_t* link_ = nullptr;  // the link to look at next; null when done
  std::vector<std::uint32_t*> stack_;
};

// The same from the root, in parts: the root's own list is filtered as the
// walk from the root filters it, and the lists below each node kept there are
// filtered by one of kParts walks that take turns, so that their cache misses
// overlap. In a sound tree the parts' nodes are apart and each link belongs
// to one part, so the lists end as the one walk leaves them; a tree that is
// not sound fails the structure check that ends every sweep.
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext>
class SplitUnlink {
 public:
  explicit SplitUnlink(KZNode* nodes)
      : nodes_(nodes), top_(&(nodes[kRootNode].*kHead)), parts_(kParts, UnlinkWalk<kHead, kNext>(nodes)) {
    for (auto& p : parts_) Begin(p);
  }
  bool Done() const { return running_ == 0; }
  void Step() {
    for (auto& p : parts_) {
      if (p.Done()) continue;
      p.Step();
      if (p.Done()) {
        --running_;
        Begin(p);
      }
    }
  }

 private:
  static constexpr std::uint32_t kParts = 8;
  // Gives the part the lists below the next node kept in the root's list.
  void Begin(UnlinkWalk<kHead, kNext>& p) {
    while (std::uint32_t c = *top_) {
      KZNode& n = nodes_[c];
      if (n.flags & kFlagCondemned) {
        *top_ = n.*kNext;
        continue;
      }
      top_ = &(n.*kNext);
      p.Start(c);
      ++running_;
      return;
    }
  }

  KZNode* nodes_;
  std::uint32_t* top_;  // the link of the root's list to look at next
  std::vector<UnlinkWalk<kHead, kNext>> parts_;
  std::uint32_t running_ = 0;
};

using ChildUnlink = SplitUnlink<&KZNode::firstChild, &KZNode::next>;
using SuffixUnlink = SplitUnlink<&KZNode::suffixHead, &KZNode::suffixNext>;

}  // namespace

// Both unlinking walks, the child lists' and the suffix lists', in turn.
void KZNeurons::UnlinkCondemned() {
  if (index_) index_->Clear();
  indexPaused_ = false;
  ChildUnlink children(nodes_);
  SuffixUnlink suffixes(nodes_);
  while (!children.Done() || !suffixes.Done()) {
    if (!children.Done()) children.Step();
    if (!suffixes.Done()) suffixes.Step();
  }
}

void KZNeurons::Verify() const {
  StructureCheck check(nodes_, SlotsUsed());
  check.Finish(RootChildCount());
}

template <bool kFetchLinked, class Visit>
void KZNeurons::ForEachLink(std::uint32_t used, Visit&& visit) {
  constexpr std::uint32_t kLinksAhead = 16;  // records whose linked records are fetched ahead
  for (std::uint32_t i = 0; i < used; ++i) {
    if (kFetchLinked && i + kLinksAhead < used) {
      const KZNode& a = nodes_[i + kLinksAhead];
      for (std::uint32_t link : {a.parent, a.suffix, a.firstChild, a.next, a.suffixHead, a.suffixNext}) {
        if (link < used) __builtin_prefetch(&nodes_[link].total);
      }
    }
    KZNode& n = nodes_[i];
    if (i == kRootNode) {
      // The root's next and suffixNext are the free list and the slots used.
      for (std::uint32_t* link : {&n.parent, &n.suffix, &n.firstChild, &n.suffixHead}) visit(*link);
    } else if (n.depth != 0) {
      for (std::uint32_t* link : {&n.parent, &n.suffix, &n.firstChild, &n.next, &n.suffixHead, &n.suffixNext}) {
        visit(*link);
      }
    }
  }
}

bool KZNeurons::LinksInUse(std::uint32_t used) {
  bool sound = true;
  ForEachLink<true>(used, [&](std::uint32_t& link) {
    sound = sound && link < used && (link == kRootNode || nodes_[link].depth != 0);
  });
  return sound;
}

void KZNeurons::EndPacked(std::uint32_t live, std::uint32_t used) {
  // The slots past the packed end are never-used slots again; their whole
  // pages go back, so that the index may use that memory as it did before.
  auto* end = reinterpret_cast<std::uint8_t*>(nodes_ + live);
  std::memset(end, 0, std::size_t{used - live} * kNodeBytes);
  std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(end) + kPageBytes - 1) / kPageBytes * kPageBytes;
  std::uintptr_t to = reinterpret_cast<std::uintptr_t>(nodes_ + used) / kPageBytes * kPageBytes;
  if (to > from) VirtualFree(reinterpret_cast<void*>(from), to - from, MEM_DECOMMIT);
  nodes_[kRootNode].next = 0;  // no free slots left
  nodes_[kRootNode].suffixNext = live;
}

// Renumbers the nodes level by level, each level in the order of a walk of
// the tree (children in list order): siblings then lie side by side, so a
// look-up walks neighbouring records, and every node lies after its suffix.
// Free slots are left out, so the store is packed. Numbers are the store's
// own affair: a finished base is laid out afresh, and nothing else keeps a
// node's number across passes. Needs every count at 0, as a new pass has
// them: `total` and `spam` hold the numbers meanwhile. A broken tree is found
// before anything moves; the counts are then left at 0 and it throws.
void KZNeurons::Relayout() {
  const std::uint32_t used = SlotsUsed();
  if (used <= kFixedNodes) return;
  if (index_) index_->Clear();  // it knows the nodes by their old numbers
  indexPaused_ = false;
  // Where each level starts.
  std::vector<std::uint32_t> place(kMaxDepth, 0);
  for (std::uint32_t i = kFixedNodes; i < used; ++i) {
    std::uint32_t d = nodes_[i].depth;
    if (d == 1 || d >= kMaxDepth) VerificationFailure();
    ++place[d];
  }
  std::uint32_t live = kFixedNodes;
  for (std::uint32_t d = 2; d < kMaxDepth; ++d) live += std::exchange(place[d], live);
  const std::uint32_t levelEnd = live;
  auto fail = [&] {
    for (std::uint32_t i = 0; i < used; ++i) nodes_[i].total = nodes_[i].spam = 0;
    VerificationFailure();
  };
  // The order of a walk of the tree, level by level, is that of a walk of the
  // levels: a level's nodes in their parents' order, each parent's children in
  // list order. So the new numbers are handed out level after level, reading
  // the nodes of a level in their new order: `total` maps a node's old number
  // to its new one, and the `spam` of the slot at a new number the other way.
  // A node met twice, or more nodes than there are, is a broken tree.
  std::uint32_t placed = kFixedNodes;
  bool broken = false;
  auto placeChildren = [&](std::uint32_t parent) {
    for (std::uint32_t c = nodes_[parent].firstChild; c != 0; c = nodes_[c].next) {
      KZNode& n = nodes_[c];
      if (n.depth < 2 || n.total != 0 || ++placed > levelEnd) {
        broken = true;
        return;
      }
      n.total = place[n.depth]++;
      nodes_[n.total].spam = c;
    }
  };
  for (std::uint32_t i = 0; i < kFixedNodes; ++i) nodes_[i].total = nodes_[i].spam = i;
  std::uint32_t fixedSeen = 0;
  for (std::uint32_t p = nodes_[kRootNode].firstChild; p != 0 && !broken; p = nodes_[p].next) {
    broken = ++fixedSeen > kFixedNodes - 1;
    if (!broken) placeChildren(p);
  }
  // A parent's record is fetched some slots ahead, and its first child's when
  // the parent is halfway there.
  constexpr std::uint32_t kParentsAhead = 16;
  for (std::uint32_t j = kFixedNodes; j < levelEnd && !broken; ++j) {
    if (j + kParentsAhead < levelEnd) __builtin_prefetch(&nodes_[nodes_[j + kParentsAhead].spam]);
    if (j + kParentsAhead / 2 < levelEnd) {
      __builtin_prefetch(&nodes_[nodes_[nodes_[j + kParentsAhead / 2].spam].firstChild]);
    }
    placeChildren(nodes_[j].spam);
  }
  if (broken || placed != levelEnd) fail();
  // Two passes over the records: the first makes sure every link leads to a
  // node in use, so that a broken tree is found before anything has changed;
  // the second renumbers the links, while each record still lies at its old
  // number.
  if (!LinksInUse(used)) fail();
  ForEachLink<true>(used, [&](std::uint32_t& link) { link = nodes_[link].total; });
  // Each record to its new place. A mover lifts a record out of place,
  // leaving a hole (depth 0, like a free slot), and carries it home, lifting
  // the record there in turn, until it reaches a hole or a free slot. Several
  // movers take turns, so that their cache misses overlap; each place is the
  // home of one record, so they never carry to the same place.
  constexpr std::uint32_t kMovers = 8;
  KZNode carried[kMovers];
  bool moving[kMovers];
  std::uint32_t scan = kFixedNodes;
  auto lift = [&](std::uint32_t k) {
    for (; scan < used; ++scan) {
      KZNode& n = nodes_[scan];
      if (n.depth != 0 && n.total != scan) {
        carried[k] = n;
        n.depth = 0;
        __builtin_prefetch(&nodes_[n.total]);
        return true;
      }
    }
    return false;
  };
  std::uint32_t busy = 0;
  for (std::uint32_t k = 0; k < kMovers; ++k) busy += moving[k] = lift(k);
  while (busy != 0) {
    for (std::uint32_t k = 0; k < kMovers; ++k) {
      if (!moving[k]) continue;
      KZNode& home = nodes_[carried[k].total];
      if (home.depth == 0) {
        home = carried[k];
        if (!(moving[k] = lift(k))) --busy;
      } else {
        std::swap(home, carried[k]);
        __builtin_prefetch(&nodes_[carried[k].total]);
      }
    }
  }
  for (std::uint32_t i = 0; i < live; ++i) nodes_[i].total = nodes_[i].spam = 0;
  EndPacked(live, used);
}

// A node's new number is the count of nodes in use before it: for the links,
// a bit per slot and a running count per 64 slots give it without touching
// the linked records; the records themselves move in array order, so a
// counter gives theirs.
void KZNeurons::Compact() {
  const std::uint32_t used = SlotsUsed();
  if (mapped_ || nodes_[kRootNode].next == 0) return;  // no free slots
  if (!LinksInUse(used)) VerificationFailure();
  if (index_) index_->Clear();  // it knows the nodes by their old numbers
  indexPaused_ = false;
  std::vector<std::uint64_t> inUse((used + 63) / 64, 0);
  for (std::uint32_t i = 0; i < used; ++i) {
    if (i < kFixedNodes || nodes_[i].depth != 0) inUse[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  std::vector<std::uint32_t> before(inUse.size());
  std::uint32_t live = 0;
  for (std::size_t w = 0; w < inUse.size(); ++w) {
    before[w] = live;
    live += Ones(inUse[w]);
  }
  auto renumbered = [&](std::uint32_t x) {
    std::uint64_t below = inUse[x / 64] & ((std::uint64_t{1} << (x % 64)) - 1);
    return before[x / 64] + Ones(below);
  };
  // Every node moves down or stays, so going up the array never overwrites a
  // record still to be moved.
  ForEachLink<false>(used, [&](std::uint32_t& link) { link = renumbered(link); });
  std::uint32_t to = kFixedNodes;
  for (std::uint32_t i = kFixedNodes; i < used; ++i) {
    if (nodes_[i].depth != 0) nodes_[to++] = nodes_[i];
  }
  EndPacked(live, used);
}

std::uint32_t KZNeurons::FreeCount() const {
  FreeWalk walk(nodes_, SlotsUsed());
  while (!walk.Done()) walk.Step();
  return walk.count;
}

std::uint32_t KZNeurons::RootChildCount() const {
  std::uint32_t count = 0;
  for (std::uint32_t x = nodes_[kRootNode].firstChild; x != 0; x = nodes_[x].next) {
    if (++count > kFixedNodes) VerificationFailure();
  }
  return count;
}
