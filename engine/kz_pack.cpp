// Packing: renumbering the nodes between passes so that siblings lie side by
// side (Relayout), and squeezing out the free slots a sweep left (Compact).
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/kz_bits.h"
#include "engine/kz_neurons.h"
#include "platform/win/virtual_memory.h"

namespace {

// Records ahead of the pass whose linked records ForEachLink fetches. The
// pass reads the records in order and their links anywhere in the store: the
// fetches must be asked for about a miss to memory (120 ns, bench/README.md,
// "What bounds learning") before the pass reaches them.
constexpr std::uint32_t kLinksAhead = 16;
// Slots ahead of Relayout's numbering whose parent record is fetched; the
// parent's first child is fetched at half the distance, once the parent's
// record is there. A third stage (the second child) gained nothing
// (bench/README.md, "Speed work, fifth round").
constexpr std::uint32_t kParentsAhead = 16;
// Records carried home at once by Relayout. Eight movers took 0.03 to 0.04 s
// for 1.2 to 1.8 M nodes, following one cycle at a time 0.18 to 0.22 s
// (bench/README.md, "Speed work, third round").
constexpr std::uint32_t kMovers = 8;

}  // namespace

template <bool kFetchLinked, class Visit>
void KZNeurons::ForEachLink(std::uint32_t used, Visit&& visit) {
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

namespace {

// Where each level starts in the packed order (place[d] for depths from 2 on,
// place holding kMaxDepth entries), and where the levels end. A node at a
// depth no node may have is a broken tree.
std::uint32_t LevelStarts(const KZNode* nodes, std::uint32_t used,
                          std::vector<std::uint32_t>& place) {
  for (std::uint32_t i = kFixedNodes; i < used; ++i) {
    std::uint32_t d = nodes[i].depth;
    if (d == 1 || d >= kMaxDepth) VerificationFailure();
    ++place[d];
  }
  std::uint32_t end = kFixedNodes;
  for (std::uint32_t d = 2; d < kMaxDepth; ++d) end += std::exchange(place[d], end);
  return end;
}

// The order of a walk of the tree, level by level, is that of a walk of the
// levels: a level's nodes in their parents' order, each parent's children in
// list order. So the new numbers are handed out level after level, reading
// the nodes of a level in their new order: `total` maps a node's old number
// to its new one, and the `spam` of the slot at a new number the other way.
// False for a broken tree: a node met twice, or more nodes than there are.
bool NumberByLevels(KZNode* nodes, std::vector<std::uint32_t>& place, std::uint32_t levelEnd) {
  std::uint32_t placed = kFixedNodes;
  bool broken = false;
  auto placeChildren = [&](std::uint32_t parent) {
    for (std::uint32_t c = nodes[parent].firstChild; c != 0; c = nodes[c].next) {
      KZNode& n = nodes[c];
      if (n.depth < 2 || n.total != 0 || ++placed > levelEnd) {
        broken = true;
        return;
      }
      n.total = place[n.depth]++;
      nodes[n.total].spam = c;
    }
  };
  for (std::uint32_t i = 0; i < kFixedNodes; ++i) nodes[i].total = nodes[i].spam = i;
  std::uint32_t fixedSeen = 0;
  for (std::uint32_t p = nodes[kRootNode].firstChild; p != 0 && !broken; p = nodes[p].next) {
    broken = ++fixedSeen > kFixedNodes - 1;
    if (!broken) placeChildren(p);
  }
  // A parent's record is fetched some slots ahead, and its first child's when
  // the parent is halfway there.
  for (std::uint32_t j = kFixedNodes; j < levelEnd && !broken; ++j) {
    if (j + kParentsAhead < levelEnd) __builtin_prefetch(&nodes[nodes[j + kParentsAhead].spam]);
    if (j + kParentsAhead / 2 < levelEnd) {
      __builtin_prefetch(&nodes[nodes[nodes[j + kParentsAhead / 2].spam].firstChild]);
    }
    placeChildren(nodes[j].spam);
  }
  return !broken && placed == levelEnd;
}

// Each record to its new number, held in its `total`. A mover lifts a record
// out of place, leaving a hole (depth 0, like a free slot), and carries it
// home, lifting the record there in turn, until it reaches a hole or a free
// slot. Several movers take turns, so that their cache misses overlap; each
// place is the home of one record, so they never carry to the same place.
void MoveHome(KZNode* nodes, std::uint32_t used) {
  KZNode carried[kMovers];
  bool moving[kMovers];
  std::uint32_t scan = kFixedNodes;
  auto lift = [&](std::uint32_t k) {
    for (; scan < used; ++scan) {
      KZNode& n = nodes[scan];
      if (n.depth != 0 && n.total != scan) {
        carried[k] = n;
        n.depth = 0;
        __builtin_prefetch(&nodes[n.total]);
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
      KZNode& home = nodes[carried[k].total];
      if (home.depth == 0) {
        home = carried[k];
        if (!(moving[k] = lift(k))) --busy;
      } else {
        std::swap(home, carried[k]);
        __builtin_prefetch(&nodes[carried[k].total]);
      }
    }
  }
}

}  // namespace

// Renumbers the nodes level by level, each level in the order of a walk of
// the tree (children in list order): siblings then lie side by side, so a
// look-up walks neighbouring records, and every node lies after its suffix.
// Free slots are left out, so the store is packed. Numbers are the store's
// own affair: a finished base is laid out afresh, and nothing else keeps a
// node's number across passes. Needs every count at 0, as a new pass has
// them: `total` and `spam` hold the numbers meanwhile. A broken tree is found
// before anything moves; the counts are then left at 0 and it throws.
void KZNeurons::Relayout() { Pack<false>(kRootNode); }

std::uint32_t KZNeurons::RelayoutKeepingCounts(std::uint32_t node) { return Pack<true>(node); }

// Keeping the counts, `prevTotal` carries each record's total home, and its
// spam count waits beside the records until the numbering is done with
// `spam`, then rides home in it.
template <bool kKeepCounts>
std::uint32_t KZNeurons::Pack(std::uint32_t node) {
  const std::uint32_t used = SlotsUsed();
  if (used <= kFixedNodes) return node;
  if (index_) index_->Clear();  // it knows the nodes by their old numbers
  indexPaused_ = false;
  std::vector<std::uint32_t> spamOf;
  if constexpr (kKeepCounts) {
    spamOf.resize(used);
    for (std::uint32_t i = 0; i < used; ++i) {
      KZNode& n = nodes_[i];
      n.prevTotal = std::exchange(n.total, 0);
      spamOf[i] = std::exchange(n.spam, 0);
    }
  }
  auto endCounts = [&](std::uint32_t i) {
    KZNode& n = nodes_[i];
    if constexpr (kKeepCounts) {
      n.total = std::exchange(n.prevTotal, 0);
    } else {
      n.total = n.spam = 0;
    }
  };
  std::vector<std::uint32_t> place(kMaxDepth, 0);
  const std::uint32_t live = LevelStarts(nodes_, used, place);
  // Two passes over the records after the numbering: the first makes sure
  // every link leads to a node in use, so that a broken tree is found before
  // anything has changed; the second renumbers the links, while each record
  // still lies at its old number.
  if (!NumberByLevels(nodes_, place, live) || !LinksInUse(used)) {
    for (std::uint32_t i = 0; i < used; ++i) {
      endCounts(i);
      if constexpr (kKeepCounts) nodes_[i].spam = spamOf[i];
    }
    VerificationFailure();
  }
  if constexpr (kKeepCounts) {
    node = nodes_[node].total;
    for (std::uint32_t i = 0; i < used; ++i) nodes_[i].spam = spamOf[i];
  }
  ForEachLink<true>(used, [&](std::uint32_t& link) { link = nodes_[link].total; });
  MoveHome(nodes_, used);
  for (std::uint32_t i = 0; i < live; ++i) endCounts(i);
  EndPacked(live, used);
  return node;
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

