// KZChildIndex: a look-up of (node, symbol) -> child for the nodes of a growing
// base whose child lists are long, so that learning finds a child without
// walking its siblings. It lives in private memory beside the node array and
// is never saved; the child lists stay what the base is made of.
//
// It mirrors the lists exactly: an indexed node's entry holds every node of
// its child list (condemned or not) and nothing else. Whoever links a child
// under an indexed node inserts it here; whoever unlinks children clears the
// index. Not safe for concurrent use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/kz_format.h"

// Private memory is given back to the host in whole pages of this size.
inline constexpr std::size_t kPageBytes = 4096;

class KZChildIndex {
 public:
  // For node numbers below slots. Reserves pages that cost nothing until
  // used; throws std::bad_alloc when they cannot be had.
  explicit KZChildIndex(std::uint32_t slots);
  ~KZChildIndex();
  KZChildIndex(const KZChildIndex&) = delete;
  KZChildIndex& operator=(const KZChildIndex&) = delete;

  bool Has(std::uint32_t node) const { return fans_ != 0 && (marks_[node >> 6] >> (node & 63)) & 1; }
  // The indexed node's child with this symbol, or 0.
  std::uint32_t Find(std::uint32_t node, std::uint8_t symbol) const;
  // Indexes a node from its child list as it stands (unless its room is used up).
  void Add(const KZNode* nodes, std::uint32_t node);
  // The child just linked into an indexed node's list.
  void Insert(std::uint32_t node, std::uint8_t symbol, std::uint32_t child);
  // Forgets every node and gives the memory back.
  void Clear();
  // Memory in use, in bytes.
  std::size_t Bytes() const;

 private:
  std::uint32_t Home(std::uint32_t node) const;
  std::uint64_t SlotOf(std::uint32_t node) const;
  bool NewFan(std::uint32_t room, std::uint64_t& offset);
  void Compact();
  void Put(std::uint64_t fan, std::uint8_t symbol, std::uint32_t child);
  std::uint32_t* Children(std::uint64_t fan);
  const std::uint32_t* Children(std::uint64_t fan) const;
  void Grow();

  std::size_t markWords_;
  std::size_t poolWords_;
  std::uint64_t* marks_ = nullptr;  // a bit per node: indexed
  // Fans of children, one per indexed node (layout in the .cpp); a fan that
  // outgrows its room moves to the end, and the pool is compacted when full.
  std::uint64_t* pool_ = nullptr;
  std::uint64_t poolUsed_ = 0;     // words in use, holes included
  std::uint64_t poolTouched_ = 0;  // words written since the last Clear
  std::uint64_t garbage_ = 0;      // words left behind by moved fans
  std::vector<std::uint64_t> slots_;  // open addressing: node << 32 | fan offset, 0 empty
  std::vector<std::uint64_t*> scratch_;  // the fans in pool order while compacting
  std::uint32_t mask_ = 0;
  std::uint32_t shift_ = 32;
  std::uint32_t fans_ = 0;  // indexed nodes; none: no mark written since the last Clear
};
