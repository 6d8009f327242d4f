#include "engine/kz_child_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/kz_format.h"

namespace {

// Hand-made child lists over a plain node array: node 1 is the parent, its
// children are the nodes after it, linked in ascending symbol order.
struct Lists {
  std::vector<KZNode> nodes = std::vector<KZNode>(2000);
  std::uint32_t used = 2;

  // Links a new child with this symbol into the parent's sorted list.
  std::uint32_t Link(std::uint32_t parent, std::uint8_t symbol) {
    std::uint32_t n = used++;
    nodes[n] = KZNode{};
    nodes[n].parent = parent;
    nodes[n].symbol = symbol;
    std::uint32_t* link = &nodes[parent].firstChild;
    while (*link != 0 && nodes[*link].symbol < symbol) link = &nodes[*link].next;
    nodes[n].next = *link;
    *link = n;
    return n;
  }
  std::uint32_t Walk(std::uint32_t parent, std::uint8_t symbol) const {
    for (std::uint32_t c = nodes[parent].firstChild; c != 0; c = nodes[c].next) {
      if (nodes[c].symbol == symbol) return c;
      if (nodes[c].symbol > symbol) break;
    }
    return 0;
  }
};

void ExpectMirrors(const KZChildIndex& index, const Lists& lists, std::uint32_t parent) {
  ASSERT_TRUE(index.Has(parent));
  for (unsigned s = 0; s < 256; ++s) {
    ASSERT_EQ(index.Find(parent, static_cast<std::uint8_t>(s)), lists.Walk(parent, static_cast<std::uint8_t>(s)))
        << "parent " << parent << " symbol " << s;
  }
}

TEST(ChildIndex, FindsWhatTheListWalkFindsAcrossInsertsAndMoves) {
  Lists lists;
  KZChildIndex index(static_cast<std::uint32_t>(lists.nodes.size()));
  EXPECT_FALSE(index.Has(1));
  EXPECT_EQ(index.Bytes(), 0u);
  // Symbols in every presence word, given out of order.
  for (unsigned s : {200u, 3u, 64u, 63u, 127u, 128u, 255u, 0u, 191u, 192u}) lists.Link(1, static_cast<std::uint8_t>(s));
  index.Add(lists.nodes.data(), 1);
  ExpectMirrors(index, lists, 1);
  EXPECT_GT(index.Bytes(), 0u);
  // Many more children: the fan outgrows its room and moves, more than once.
  for (unsigned s = 1; s < 255; s += 2) {
    if (lists.Walk(1, static_cast<std::uint8_t>(s)) != 0) continue;
    std::uint32_t n = lists.Link(1, static_cast<std::uint8_t>(s));
    index.Insert(1, static_cast<std::uint8_t>(s), n);
  }
  ExpectMirrors(index, lists, 1);
}

TEST(ChildIndex, ManyNodesKeepTheirOwnChildrenThroughGrowthAndCompaction) {
  Lists lists;
  KZChildIndex index(static_cast<std::uint32_t>(lists.nodes.size()));
  std::vector<std::uint32_t> parents;
  for (int p = 0; p < 40; ++p) {
    std::uint32_t parent = lists.Link(1, static_cast<std::uint8_t>(p));
    parents.push_back(parent);
    lists.Link(parent, static_cast<std::uint8_t>(p * 7 % 256));
    index.Add(lists.nodes.data(), parent);
  }
  // Children added round-robin make the fans move past one another.
  for (int round = 0; round < 12; ++round) {
    for (std::uint32_t parent : parents) {
      auto s = static_cast<std::uint8_t>((parent * 31 + round * 17) % 256);
      if (lists.Walk(parent, s) != 0) continue;
      index.Insert(parent, s, lists.Link(parent, s));
    }
  }
  for (std::uint32_t parent : parents) ExpectMirrors(index, lists, parent);
  EXPECT_FALSE(index.Has(1));
}

TEST(ChildIndex, ClearForgetsEverythingAndGivesTheMemoryBack) {
  Lists lists;
  KZChildIndex index(static_cast<std::uint32_t>(lists.nodes.size()));
  for (unsigned s = 0; s < 50; ++s) lists.Link(1, static_cast<std::uint8_t>(s * 3));
  index.Add(lists.nodes.data(), 1);
  index.Clear();
  EXPECT_FALSE(index.Has(1));
  EXPECT_EQ(index.Bytes(), 0u);
  index.Add(lists.nodes.data(), 1);  // usable again
  ExpectMirrors(index, lists, 1);
}

TEST(ChildIndex, TwoChildrenWithOneSymbolAreLeftToTheList) {
  Lists lists;
  KZChildIndex index(static_cast<std::uint32_t>(lists.nodes.size()));
  lists.Link(1, 10);
  lists.Link(1, 10);
  index.Add(lists.nodes.data(), 1);
  EXPECT_FALSE(index.Has(1));
  lists.Link(2, 5);
  index.Add(lists.nodes.data(), 2);
  ASSERT_TRUE(index.Has(2));
  index.Insert(2, 5, lists.Link(2, 5));  // a duplicate arriving later drops the index
  EXPECT_FALSE(index.Has(2));
}

}  // namespace
