// Making room: condemning rare subtrees, and sweeping, which unlinks the
// condemned nodes from every list and frees their slots.
#include <cstdint>
#include <vector>

#include "engine/kz_neurons.h"
#include "engine/kz_neurons_internal.h"
#include "engine/kz_trace.h"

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
// filtered by one of kWalkParts walks that take turns, so that their cache misses
// overlap. In a sound tree the parts' nodes are apart and each link belongs
// to one part, so the lists end as the one walk leaves them; a tree that is
// not sound fails the structure check that ends every sweep.
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext>
class SplitUnlink {
 public:
  explicit SplitUnlink(KZNode* nodes)
      : nodes_(nodes),
        top_(&(nodes[kRootNode].*kHead)),
        parts_(kWalkParts, UnlinkWalk<kHead, kNext>(nodes)) {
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

