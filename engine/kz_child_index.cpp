#include "engine/kz_child_index.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "engine/kz_bits.h"
#include "platform/win/virtual_memory.h"

namespace {

constexpr std::uint32_t kFirstSlots = 1024;  // hash slots before the first growth
constexpr std::size_t kPageWords = kPageBytes / sizeof(std::uint64_t);
constexpr std::uint32_t kHeaderWords = 5;    // presence bits (4 words), then ranks and sizes

std::uint32_t RoomFor(std::uint32_t count) { return count + count / 4 + 2; }
std::uint64_t FanWords(std::uint32_t room) { return kHeaderWords + (room + 1) / 2; }

}  // namespace

// A fan at pool offset o:
//   pool[o .. o+3]  a bit per symbol present
//   pool[o+4]       bytes 0..3: children before each presence word; bits 32..47: count; 48..63: room
//   then room children (node numbers), two to a word, in ascending symbol order.
//
// The marks and the pool lie in one reservation of pages that are backed only
// once touched, and given back by Clear, so the index costs what it holds.

KZChildIndex::KZChildIndex(std::uint32_t slots)
    : markWords_(((std::size_t{slots} + 63) / 64 + kPageWords - 1) / kPageWords * kPageWords),
      poolWords_(std::size_t{slots} + 1024) {
  void* p = VirtualAlloc(nullptr, (markWords_ + poolWords_) * sizeof(std::uint64_t), MEM_COMMIT | MEM_RESERVE,
                         PAGE_READWRITE);
  if (!p) throw std::bad_alloc();
  marks_ = static_cast<std::uint64_t*>(p);
  pool_ = marks_ + markWords_;
}

KZChildIndex::~KZChildIndex() { VirtualFree(marks_, 0, MEM_RELEASE); }

std::uint32_t* KZChildIndex::Children(std::uint64_t offset) {
  return reinterpret_cast<std::uint32_t*>(&pool_[offset + kHeaderWords]);
}

const std::uint32_t* KZChildIndex::Children(std::uint64_t offset) const {
  return reinterpret_cast<const std::uint32_t*>(&pool_[offset + kHeaderWords]);
}

// Fibonacci hashing: the high bits of the product spread neighbouring nodes.
std::uint32_t KZChildIndex::Home(std::uint32_t node) const { return (node * 0x9E3779B1u) >> shift_; }

std::uint64_t KZChildIndex::SlotOf(std::uint32_t node) const {
  std::uint32_t s = Home(node);
  while (static_cast<std::uint32_t>(slots_[s] >> 32) != node) s = (s + 1) & mask_;
  return s;
}

std::uint32_t KZChildIndex::Find(std::uint32_t node, std::uint8_t symbol) const {
  std::uint64_t o = static_cast<std::uint32_t>(slots_[SlotOf(node)]);
  const std::uint64_t* fan = &pool_[o];
  unsigned word = symbol >> 6;
  std::uint64_t bit = std::uint64_t{1} << (symbol & 63);
  if (!(fan[word] & bit)) return 0;
  std::uint32_t rank = ((fan[4] >> (8 * word)) & 0xFF) + Ones(fan[word] & (bit - 1));
  return Children(o)[rank];
}

void KZChildIndex::Grow() {
  std::uint32_t size = slots_.empty() ? kFirstSlots : static_cast<std::uint32_t>(slots_.size() * 2);
  std::vector<std::uint64_t> old;
  old.swap(slots_);
  slots_.assign(size, 0);
  mask_ = size - 1;
  shift_ = static_cast<std::uint32_t>(32 - std::countr_zero(size));
  for (std::uint64_t e : old) {
    if (e == 0) continue;
    std::uint32_t s = Home(static_cast<std::uint32_t>(e >> 32));
    while (slots_[s] != 0) s = (s + 1) & mask_;
    slots_[s] = e;
  }
}

bool KZChildIndex::NewFan(std::uint32_t room, std::uint64_t& offset) {
  std::uint64_t words = FanWords(room);
  if (poolUsed_ + words > poolWords_) {
    Compact();
    if (poolUsed_ + words > poolWords_) return false;
  }
  offset = poolUsed_;
  poolUsed_ += words;
  poolTouched_ = std::max(poolTouched_, poolUsed_);
  std::memset(&pool_[offset], 0, words * sizeof(std::uint64_t));
  pool_[offset + 4] = std::uint64_t{room} << 48;
  return true;
}

// Moves every fan down to the front of the pool, dropping the room that moved
// fans left behind.
void KZChildIndex::Compact() {
  if (garbage_ == 0) return;
  std::vector<std::uint64_t*>& byOffset = scratch_;  // kept: learning allocates nothing per fan
  byOffset.clear();
  for (std::uint64_t& e : slots_) {
    if (e != 0) byOffset.push_back(&e);
  }
  std::sort(byOffset.begin(), byOffset.end(), [](const std::uint64_t* a, const std::uint64_t* b) {
    return static_cast<std::uint32_t>(*a) < static_cast<std::uint32_t>(*b);
  });
  std::uint64_t at = 0;
  for (std::uint64_t* e : byOffset) {
    std::uint64_t o = static_cast<std::uint32_t>(*e);
    std::uint64_t words = FanWords(static_cast<std::uint32_t>(pool_[o + 4] >> 48));
    std::memmove(&pool_[at], &pool_[o], words * sizeof(std::uint64_t));
    *e = (*e & ~std::uint64_t{0xFFFFFFFF}) | at;
    at += words;
  }
  poolUsed_ = at;
  garbage_ = 0;
  // The pages past the packed fans go back.
  std::uint64_t keep = (poolUsed_ + kPageWords - 1) / kPageWords * kPageWords;
  if (poolTouched_ > keep) {
    VirtualFree(pool_ + keep, (poolTouched_ - keep) * sizeof(std::uint64_t), MEM_DECOMMIT);
    poolTouched_ = keep;
  }
}

void KZChildIndex::Add(const KZNode* nodes, std::uint32_t node) {
  // At most half the hash slots are taken.
  if ((fans_ + 1) * 2 > slots_.size()) Grow();
  std::uint32_t count = 0;
  for (std::uint32_t c = nodes[node].firstChild; c != 0; c = nodes[c].next) ++count;
  std::uint64_t o;
  if (!NewFan(RoomFor(count), o)) return;
  for (std::uint32_t c = nodes[node].firstChild; c != 0; c = nodes[c].next) {
    std::uint8_t symbol = nodes[c].symbol;
    if ((pool_[o + (symbol >> 6)] >> (symbol & 63)) & 1) {
      garbage_ += FanWords(RoomFor(count));  // two children with one symbol: not indexed
      return;
    }
    Put(o, symbol, c);
  }
  std::uint32_t s = Home(node);
  while (slots_[s] != 0) s = (s + 1) & mask_;
  slots_[s] = std::uint64_t{node} << 32 | o;
  ++fans_;
  marks_[node >> 6] |= std::uint64_t{1} << (node & 63);
}

// Puts one child into a fan that has room and lacks its symbol.
void KZChildIndex::Put(std::uint64_t o, std::uint8_t symbol, std::uint32_t child) {
  std::uint64_t* fan = &pool_[o];
  unsigned word = symbol >> 6;
  std::uint64_t bit = std::uint64_t{1} << (symbol & 63);
  std::uint32_t count = static_cast<std::uint32_t>(fan[4] >> 32) & 0xFFFF;
  std::uint32_t rank = ((fan[4] >> (8 * word)) & 0xFF) + Ones(fan[word] & (bit - 1));
  std::uint32_t* children = Children(o);
  std::memmove(&children[rank + 1], &children[rank], std::size_t{count - rank} * sizeof(std::uint32_t));
  children[rank] = child;
  fan[word] |= bit;
  for (unsigned w = word + 1; w < 4; ++w) fan[4] += std::uint64_t{1} << (8 * w);
  fan[4] += std::uint64_t{1} << 32;
}

void KZChildIndex::Insert(std::uint32_t node, std::uint8_t symbol, std::uint32_t child) {
  std::uint64_t s = SlotOf(node);
  std::uint64_t o = static_cast<std::uint32_t>(slots_[s]);
  if ((pool_[o + (symbol >> 6)] >> (symbol & 63)) & 1) {
    // A second child with one symbol: only the list can say which comes first.
    Clear();
    return;
  }
  std::uint32_t count = static_cast<std::uint32_t>(pool_[o + 4] >> 32) & 0xFFFF;
  std::uint32_t room = static_cast<std::uint32_t>(pool_[o + 4] >> 48);
  if (count == room) {
    std::uint32_t more = RoomFor(room);
    std::uint64_t bigger;
    if (!NewFan(more, bigger)) {
      Clear();  // no room left for this fan: the lists alone serve
      return;
    }
    o = static_cast<std::uint32_t>(slots_[s]);  // a compaction may have moved it
    std::memcpy(&pool_[bigger], &pool_[o], FanWords(room) * sizeof(std::uint64_t));
    pool_[bigger + 4] = (pool_[bigger + 4] & ~(std::uint64_t{0xFFFF} << 48)) | std::uint64_t{more} << 48;
    garbage_ += FanWords(room);
    o = bigger;
    slots_[s] = std::uint64_t{node} << 32 | o;
    if (garbage_ > poolUsed_ / 4) {
      Compact();
      o = static_cast<std::uint32_t>(slots_[s]);
    }
  }
  Put(o, symbol, child);
}

void KZChildIndex::Clear() {
  // Zeroed pages, given back; the reservation stays.
  if (fans_ != 0) VirtualFree(marks_, markWords_ * sizeof(std::uint64_t), MEM_DECOMMIT);
  if (poolTouched_ != 0) VirtualFree(pool_, poolTouched_ * sizeof(std::uint64_t), MEM_DECOMMIT);
  std::vector<std::uint64_t>().swap(slots_);
  mask_ = 0;
  shift_ = 32;
  fans_ = 0;
  garbage_ = 0;
  poolUsed_ = 0;
  poolTouched_ = 0;
}

std::size_t KZChildIndex::Bytes() const {
  return ((fans_ != 0 ? markWords_ : 0) + poolTouched_ + slots_.capacity()) * sizeof(std::uint64_t);
}
