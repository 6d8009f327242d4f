// Growing the tree: finding a child while the store grows, the step that adds
// the contexts learning asks for, and making and linking a node.
#include <cstddef>

#include "engine/kz_neurons.h"
#include "engine/kz_neurons_internal.h"

namespace {

// A child list this long is worth indexing once learning has walked it.
constexpr std::uint32_t kIndexedWalk = 16;
constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;  // one large page of the store

}  // namespace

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

template std::uint32_t KZNeurons::StepGrowWith<true>(std::uint32_t, std::uint8_t);
template std::uint32_t KZNeurons::StepGrowWith<false>(std::uint32_t, std::uint8_t);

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
  if (wideCaps_) caps_[n] = 0;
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
