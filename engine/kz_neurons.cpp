// The node store itself: its memory or mapped view, the fixed nodes, and the
// frozen store's notes of its child runs.
#include "engine/kz_neurons.h"

#include <new>
#include <stdexcept>
#include <string>

#include "engine/kz_filemap.h"
#include "engine/kz_trace.h"
#include "platform/win/virtual_memory.h"

void VerificationFailure() { throw std::runtime_error("Error: Structure verification failure."); }

KZNeurons::KZNeurons(KZDBHdr* header, std::uint32_t threshold) : header_(header), threshold_(threshold) {
  if (header_->capacity < kFixedNodes) throw std::runtime_error("Capacity below the fixed nodes.");
  std::size_t bytes = static_cast<std::size_t>(header_->capacity) * kNodeBytes;
  // Zeroed pages that the host backs only when touched: a large base costs
  // nothing up front.
  void* p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE | MEM_LARGE_PAGES, PAGE_READWRITE);
  if (!p) p = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!p) throw std::bad_alloc();
  nodes_ = static_cast<KZNode*>(p);
  slots_ = header_->capacity;
  // Without room for the wide capped totals learning counts every chain
  // once the limit outgrows the flags.
  caps_ = static_cast<std::uint16_t*>(
      VirtualAlloc(nullptr, std::size_t{slots_} * sizeof(std::uint16_t), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  LayoutFixedNodes();
  DeferFromZero();
  try {
    index_ = std::make_unique<KZChildIndex>(slots_);
  } catch (const std::bad_alloc&) {
    index_.reset();  // learning walks the lists alone
  }
}

KZNeurons::~KZNeurons() {
  if (runs_) VirtualFree(runs_, 0, MEM_RELEASE);
  if (caps_) VirtualFree(caps_, 0, MEM_RELEASE);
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

void KZNeurons::PrepareFrozen() {
  if (runs_) return;
  // The symbols are read a word pair at a time: room for the last pair.
  runs_ = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, std::size_t{slots_} * 2 + 2 * sizeof(std::uint64_t),
                                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  if (!runs_) throw std::bad_alloc();
  symbols_ = runs_ + slots_;
}

std::uint8_t KZNeurons::MeasureRun(std::uint32_t first) const {
  std::uint32_t used = SlotsUsed();
  std::uint32_t n = 1;
  for (std::uint32_t c = first; nodes_[c].next != 0; ++c) {
    if (nodes_[c].next != c + 1 || c + 1 >= used || nodes_[c + 1].symbol <= nodes_[c].symbol || n == kLongestRun) {
      return kRunScattered;
    }
    ++n;
  }
  for (std::uint32_t k = 0; k < n; ++k) symbols_[first + k] = nodes_[first + k].symbol;
  return static_cast<std::uint8_t>(kRunScattered + n);
}
