#include "engine/kz_neurons.h"

#include <new>
#include <stdexcept>

#include "engine/kz_classify.h"
#include "engine/kz_filemap.h"
#include "engine/kz_trace.h"
#include "platform/win/virtual_memory.h"

namespace {

[[noreturn]] void VerificationFailure() {
  throw std::runtime_error("Error: Structure verification failure.");
}

}  // namespace

KZNeurons::KZNeurons(KZDBHdr* header, std::uint32_t threshold) : header_(header), threshold_(threshold) {
  if (header_->capacity < kFixedNodes) throw std::runtime_error("Capacity below the fixed nodes.");
  std::size_t bytes = static_cast<std::size_t>(header_->capacity) * kNodeBytes;
  // Zeroed pages that the host backs only when touched: a large base costs
  // nothing up front.
  void* p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!p) throw std::bad_alloc();
  nodes_ = static_cast<KZNode*>(p);
  slots_ = header_->capacity;
  LayoutFixedNodes();
}

KZNeurons::~KZNeurons() {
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

std::uint32_t KZNeurons::Capacity() const {
  return header_->capacity < slots_ ? header_->capacity : slots_;
}

bool KZNeurons::Full() const { return nodes_[kRootNode].next == 0 && SlotsUsed() >= Capacity(); }

std::uint32_t KZNeurons::Step(std::uint32_t context, std::uint8_t byte) const {
  for (std::uint32_t x = context;; x = nodes_[x].suffix) {
    if (x == kRootNode) return std::uint32_t{byte} + 1;
    for (std::uint32_t c = nodes_[x].firstChild; c != 0; c = nodes_[c].next) {
      if (nodes_[c].symbol == byte) return c;
      if (nodes_[c].symbol > byte) break;
    }
  }
}

std::uint32_t KZNeurons::StepGrow(std::uint32_t context, std::uint8_t byte) {
  if (context == kRootNode) return std::uint32_t{byte} + 1;
  for (std::uint32_t c = nodes_[context].firstChild; c != 0; c = nodes_[c].next) {
    if (nodes_[c].symbol == byte) return c;
    if (nodes_[c].symbol > byte) break;
  }
  std::uint32_t shorter = nodes_[context].suffix;
  std::uint32_t i = StepGrow(shorter, byte);
  if (nodes_[i].parent == shorter && IsMixed(i) && nodes_[context].depth + 1u < kMaxDepth) {
    return NewNode(context, i);
  }
  return i;
}

std::uint32_t KZNeurons::NewNode(std::uint32_t parent, std::uint32_t suffix) {
  std::uint32_t n = AllocNode();
  if (n == 0) return suffix;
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

void KZNeurons::CountTotal(std::uint32_t node) {
  for (std::uint32_t x = node; x != 0; x = nodes_[x].suffix) ++nodes_[x].total;
  ++nodes_[kRootNode].total;
}

void KZNeurons::CountBoth(std::uint32_t node) {
  for (std::uint32_t x = node; x != 0; x = nodes_[x].suffix) {
    ++nodes_[x].total;
    ++nodes_[x].spam;
  }
  ++nodes_[kRootNode].total;
  ++nodes_[kRootNode].spam;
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

}  // namespace

void KZNeurons::UncountTotal(std::uint32_t node) {
  for (std::uint32_t x = node; x != 0; x = nodes_[x].suffix) UncountOne(nodes_[x]);
  UncountOne(nodes_[kRootNode]);
}

void KZNeurons::UncountBoth(std::uint32_t node) {
  for (std::uint32_t x = node; x != 0; x = nodes_[x].suffix) UncountSpamOne(nodes_[x]);
  UncountSpamOne(nodes_[kRootNode]);
}

bool KZNeurons::IsMixed(std::uint32_t node) const {
  const KZNode& n = nodes_[node];
  return n.spam != 0 && n.spam != n.total;
}

void KZNeurons::StartPass() {
  std::uint32_t used = SlotsUsed();
  for (std::uint32_t i = 0; i < used; ++i) {
    KZNode& n = nodes_[i];
    n.prevTotal = n.total;
    n.total = 0;
    n.spam = 0;
  }
}

void KZNeurons::Condemn(std::uint32_t node) {
  try {
    CondemnWalk(node);
    if (node == kRootNode) Verify();
  } catch (...) {
    KZTrace("KZN10(0)");
    throw;
  }
}

void KZNeurons::CondemnWalk(std::uint32_t node) {
  const KZNode& n = nodes_[node];
  if (n.flags & kFlagCondemned) return;
  bool rare = node != kRootNode && n.depth > 1 && n.prevTotal < threshold_ && n.total < threshold_;
  for (std::uint32_t c = n.firstChild; c != 0; c = nodes_[c].next) {
    if (rare) {
      CondemnSubtree(c);
    } else {
      CondemnWalk(c);
    }
  }
}

void KZNeurons::CondemnSubtree(std::uint32_t node) {
  KZNode& n = nodes_[node];
  if (n.flags & kFlagCondemned) return;
  n.flags |= kFlagCondemned;
  ++header_->condemnedCount;
  for (std::uint32_t c = n.firstChild; c != 0; c = nodes_[c].next) CondemnSubtree(c);
  for (std::uint32_t s = n.suffixHead; s != 0; s = nodes_[s].suffixNext) CondemnSubtree(s);
}

std::uint32_t KZNeurons::Sweep() {
  try {
    UnlinkCondemnedChildren(kRootNode);
    UnlinkCondemnedSuffixChildren(kRootNode);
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

void KZNeurons::UnlinkCondemnedChildren(std::uint32_t node) {
  std::uint32_t* link = &nodes_[node].firstChild;
  while (*link != 0) {
    std::uint32_t c = *link;
    if (nodes_[c].flags & kFlagCondemned) {
      *link = nodes_[c].next;
    } else {
      UnlinkCondemnedChildren(c);
      link = &nodes_[c].next;
    }
  }
}

void KZNeurons::UnlinkCondemnedSuffixChildren(std::uint32_t node) {
  std::uint32_t* link = &nodes_[node].suffixHead;
  while (*link != 0) {
    std::uint32_t c = *link;
    if (nodes_[c].flags & kFlagCondemned) {
      *link = nodes_[c].suffixNext;
    } else {
      UnlinkCondemnedSuffixChildren(c);
      link = &nodes_[c].suffixNext;
    }
  }
}

void KZNeurons::Verify() const {
  std::uint32_t tree = CountTree(kRootNode);
  if (tree != CountSuffixTree(kRootNode)) VerificationFailure();
  std::uint64_t accounted = std::uint64_t{tree} + FreeCount() + 256 - RootChildCount();
  if (accounted != SlotsUsed()) VerificationFailure();
}

// Both walks climb back through parent or suffix links instead of recursing,
// and give up once they have seen more nodes than the store has slots.
std::uint32_t KZNeurons::CountTree(std::uint32_t node) const {
  std::uint32_t limit = SlotsUsed();
  std::uint32_t count = 1;
  std::uint32_t x = nodes_[node].firstChild;
  while (x != 0) {
    if (++count > limit) VerificationFailure();
    if (nodes_[x].firstChild != 0) {
      x = nodes_[x].firstChild;
      continue;
    }
    for (;;) {
      if (nodes_[x].next != 0) {
        x = nodes_[x].next;
        break;
      }
      x = nodes_[x].parent;
      if (x == node) {
        x = 0;
        break;
      }
    }
  }
  return count;
}

std::uint32_t KZNeurons::CountSuffixTree(std::uint32_t node) const {
  std::uint32_t limit = SlotsUsed();
  std::uint32_t count = 1;
  std::uint32_t x = nodes_[node].suffixHead;
  while (x != 0) {
    if (++count > limit) VerificationFailure();
    if (nodes_[x].suffixHead != 0) {
      x = nodes_[x].suffixHead;
      continue;
    }
    for (;;) {
      if (nodes_[x].suffixNext != 0) {
        x = nodes_[x].suffixNext;
        break;
      }
      x = nodes_[x].suffix;
      if (x == node) {
        x = 0;
        break;
      }
    }
  }
  return count;
}

std::uint32_t KZNeurons::FreeCount() const {
  std::uint32_t limit = SlotsUsed();
  std::uint32_t count = 0;
  for (std::uint32_t x = nodes_[kRootNode].next; x != 0; x = nodes_[x].next) {
    if (++count > limit) VerificationFailure();
  }
  return count;
}

std::uint32_t KZNeurons::RootChildCount() const {
  std::uint32_t count = 0;
  for (std::uint32_t x = nodes_[kRootNode].firstChild; x != 0; x = nodes_[x].next) {
    if (++count > kFixedNodes) VerificationFailure();
  }
  return count;
}
