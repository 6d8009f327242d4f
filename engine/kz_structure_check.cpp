// The structure check: the child tree, the suffix tree and the free list
// walked and counted, each walk of a tree in parts that take turns; a tree
// that is not what its links promise throws "Error: Structure verification
// failure.".
#include <cstdint>
#include <optional>

#include "engine/kz_neurons.h"
#include "engine/kz_neurons_internal.h"

namespace {

// One move of a walk over a tree of lists, from x: to its first listed node;
// with none, to its next sibling; with none, up through the back links until
// a node with a next sibling is found. The climb stops where it reaches
// `start` or the root, and returns that node with `climbedOut` set: the walk
// below `start` is over (or, at the root, went where a sound tree would not).
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext, std::uint32_t KZNode::*kUp>
std::uint32_t WalkStep(const KZNode* nodes, std::uint32_t x, std::uint32_t start,
                       bool& climbedOut) {
  const KZNode& n = nodes[x];
  __builtin_prefetch(&nodes[n.*kNext]);
  if (n.*kHead != 0) return n.*kHead;
  for (;;) {
    if (nodes[x].*kNext != 0) return nodes[x].*kNext;
    x = nodes[x].*kUp;
    if (x == start || x == kRootNode) {
      climbedOut = true;
      return x;
    }
  }
}

// The whole walk from the root, one WalkStep at a time, done when it climbs
// back to the root. The structure check walks the child tree and the suffix
// tree in parts (SplitWalk), and makes one such walk when a part meets what a
// sound tree would not give it.
template <std::uint32_t KZNode::*kHead, std::uint32_t KZNode::*kNext, std::uint32_t KZNode::*kUp>
struct TreeWalk {
  const KZNode* nodes;
  std::uint32_t limit;
  std::uint32_t x;
  std::uint32_t count = 1;

  TreeWalk(const KZNode* n, std::uint32_t most) : nodes(n), limit(most), x(n[kRootNode].*kHead) {}
  bool Done() const { return x == 0; }
  void Step() {
    if (++count > limit) VerificationFailure();
    bool climbedOut = false;
    x = WalkStep<kHead, kNext, kUp>(nodes, x, kRootNode, climbedOut);
    if (climbedOut) x = 0;
  }
};

// The same walk from the root, in parts: the walks below the nodes of the
// root's own list (the fixed nodes, in a sound tree), kWalkParts of them taking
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
    bool climbedOut = false;
    p.x = WalkStep<kHead, kNext, kUp>(nodes_, p.x, p.start, climbedOut);
    if (!climbedOut) return;
    if (p.x != p.start) {
      GiveUp();  // it climbed to the root
      return;
    }
    counted_ += p.count;
    --running_;
    Begin(p);
  }
  void GiveUp() { whole_.emplace(nodes_, limit_); }

  const KZNode* nodes_;
  std::uint32_t limit_;
  std::uint32_t nextStart_;      // the next node of the root's list no part has taken
  std::uint32_t lastStart_ = 0;  // the last one taken
  std::uint64_t starts_ = 0;
  std::uint64_t counted_ = 0;  // what the ended parts counted
  std::uint32_t running_ = 0;  // parts under way
  Part parts_[kWalkParts];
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

void KZNeurons::Verify() const {
  StructureCheck check(nodes_, SlotsUsed());
  check.Finish(RootChildCount());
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
