// Learning: counting a text's bytes up their suffix chains, or with deferred
// counts on their deepest contexts only; making room when the store is full;
// and starting a pass.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/kz_neurons.h"
#include "engine/kz_neurons_internal.h"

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
  PrefetchRecord(&nodes_[child]);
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
void KZNeurons::CountDeepest(std::uint32_t node, const std::uint8_t* next) {
  KZNode& d = nodes_[node];
  ++d.total;
  if constexpr (kSpam) ++d.spam;
  constexpr std::uint8_t seen = kSpam ? kSeenSpam : kSeenHam;
  // The next byte looks for its child here or, mostly, one context shorter.
  if (next) {
    PrefetchChild(node, *next);
    if (d.suffix != kRootNode) PrefetchChild(d.suffix, *next);
  }
  if (wideCaps_) {
    const auto cap = static_cast<std::uint16_t>(deferLimit_);
    for (std::uint32_t x = node; x != kRootNode;) {
      KZNode& n = nodes_[x];
      std::uint16_t& capped = caps_[x];
      if (capped == cap && (n.flags & seen) != 0) break;
      if (capped != cap) ++capped;
      n.flags |= seen;
      x = n.suffix;
    }
    return;
  }
  const std::uint8_t cap = static_cast<std::uint8_t>(deferLimit_ << kCapShift);
  const std::uint8_t done = cap | seen;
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

// Both counts of a context below the back-off limit.
template <bool kDeferred>
bool KZNeurons::Rare(std::uint32_t node, std::uint64_t limit) const {
  const KZNode& n = nodes_[node];
  if (n.prevTotal >= limit) return false;
  if constexpr (kDeferred) {
    const unsigned capped = wideCaps_ ? unsigned{caps_[node]} : unsigned{n.flags} >> kCapShift;
    return capped < limit;
  } else {
    return n.total < limit;
  }
}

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
  // The sweep may have freed the current context; start again from the root.
  std::uint32_t next = nodes_[context].depth == 0 ? kRootNode : context;
  if (firstCounts_ && packWhileLearning_ && !mapped_) next = RelayoutKeepingCounts(next);
  if (std::uint64_t limit = BackOffLimit(); wasDeferred && MayDefer(limit)) UnsumSuffixTrees(limit);
  return next;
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
        if (!ReserveDeferredBytes(length - i)) return i;
      }
    }
    std::uint64_t limit = BackOffLimit();
    while (c != kRootNode && Rare<kDeferred>(c, limit)) c = nodes_[c].suffix;
    c = StepGrowWith<kDeferred>(c, text[i]);
    const std::uint8_t* next = i + 1 < length ? &text[i + 1] : nullptr;
    if constexpr (kDeferred) {
      CountDeepest<kSpam>(c, next);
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
    if (!deferred_ && MayDefer(limit)) UnsumSuffixTrees(limit);
    if (deferred_) ReserveDeferredBytes(length);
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
  bool counted = false;
  for (std::uint32_t i = 0; i < used; ++i) {
    KZNode& n = nodes_[i];
    counted = counted || n.total != 0;
    n.prevTotal = n.total;
    n.total = 0;
    n.spam = 0;
  }
  firstCounts_ = firstCounts_ && !counted;
  if (header_->frozen == 0 && !mapped_) Relayout();
  deferBlocked_ = false;
  DeferFromZero();
}

