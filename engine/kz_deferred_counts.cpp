// Deferred counts: whether learning may defer them, the exact counts made
// from the deferred ones and the deferred ones taken back from the exact.
#include <algorithm>
#include <cstdint>

#include "engine/kz_neurons.h"
#include "engine/kz_neurons_internal.h"

namespace {

constexpr std::uint64_t kLargestRootTotal = 0xFFFFFFFFu;  // no count may wrap while deferred

}  // namespace

bool KZNeurons::MayDefer(std::uint64_t limit) const {
  return deferAllowed_ && !deferBlocked_ && !mapped_ && header_->frozen == 0 &&
         limit <= (caps_ != nullptr ? kLargestCap : kLargestFlagsCap);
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
bool KZNeurons::UnsumSuffixTrees(std::uint64_t limit) {
  KZNode* nodes = nodes_;
  bool sums = nodes[kRootNode].spam <= nodes[kRootNode].total;
  deferredRoot_ = nodes[kRootNode].total;
  // One node: its capped total and seen bits while its counts are exact, then
  // its counts taken off its suffix's.
  std::uint16_t* caps = caps_;
  wideCaps_ = limit > kLargestFlagsCap;
  const bool wide = wideCaps_;
  auto defer = [&](KZNode& n) {
    KZNode& up = nodes[n.suffix];
    std::uint32_t ham = n.total - n.spam;
    const auto capped = static_cast<std::uint16_t>(std::min<std::uint64_t>(n.total, limit));
    std::uint8_t bits = 0;
    if (wide) {
      caps[&n - nodes] = capped;
    } else {
      bits = static_cast<std::uint8_t>(capped << kCapShift);
    }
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
    return EnterDeferred(limit, sums);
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
  return EnterDeferred(limit, sums);
}

bool KZNeurons::EnterDeferred(std::uint64_t limit, bool sums) {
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

bool KZNeurons::ReserveDeferredBytes(std::uint64_t toCome) {
  if (deferredRoot_ + toCome <= kLargestRootTotal) {
    deferredRoot_ += toCome;
    return true;
  }
  SumSuffixTrees();
  deferBlocked_ = true;
  return false;
}

void KZNeurons::DeferFromZero() {
  if (std::uint64_t limit = BackOffLimit(); MayDefer(limit)) {
    deferred_ = true;  // all counts are 0, deferred or not
    deferLimit_ = limit;
    deferredRoot_ = 0;
    wideCaps_ = limit > kLargestFlagsCap;
    if (wideCaps_) std::fill(caps_, caps_ + SlotsUsed(), std::uint16_t{0});
  }
}
