// The layouts of a saved base, the one place they are defined. A base is three
// files named kBaseName with the extensions below: the header (".kzd"), the node
// array (".kzn") and the depth histogram (".kzs"). All numbers are little-endian;
// the files carry no signature and no version. The structs below are the bytes
// of the files and, once mapped, the bytes in memory.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "the base files are little-endian");

// Every byte of a prepared text is XORed with this before it is learned or
// classified, so the symbols stored in a base are masked bytes. Changing it
// invalidates every saved base.
inline constexpr std::uint8_t kTextMask = 0x5A;

inline constexpr char kBaseName[] = "filterdb";      // base name of the three files
inline constexpr char kHeaderExt[] = ".kzd";         // header file
inline constexpr char kNodeExt[] = ".kzn";           // node array file
inline constexpr char kHistExt[] = ".kzs";           // depth histogram file
inline constexpr char kTempSuffix[] = ".tmp";        // appended while a save is in progress
inline constexpr char kCommitExt[] = ".kzc";         // empty marker: the temporary files are the base now
inline constexpr std::size_t kFileNameBuffer = 256;  // joined path with its zero must fit

inline constexpr std::uint32_t kRootNode = 0;          // the empty context
inline constexpr std::uint32_t kFixedNodes = 257;      // root plus one order-1 node per byte
inline constexpr std::uint32_t kMaxDepth = 512;        // contexts stay shorter than this
inline constexpr std::uint8_t kFlagCondemned = 0x01;   // flags bit 0: selected for removal

// One context of the tree, 40 bytes. Links are node numbers; 0 is none (or the root).
// In the root, `next` heads the free list and `suffixNext` is the number of slots in use.
struct KZNode {
  std::uint32_t parent;      // context without its last byte
  std::uint32_t suffix;      // context without its first byte
  std::uint32_t firstChild;  // head of the child list, ascending by symbol
  std::uint32_t next;        // next sibling in the parent's child list
  std::uint16_t depth;       // context length in bytes
  std::uint8_t symbol;       // last byte of the context (masked)
  std::uint8_t flags;        // kFlagCondemned; other bits 0
  std::uint32_t total;       // occurrences this pass, both classes
  std::uint32_t suffixHead;  // head of the list of nodes whose suffix is this node
  std::uint32_t suffixNext;  // next node in the suffix list of this node's suffix
  std::uint32_t spam;        // occurrences this pass in spam texts
  std::uint32_t prevTotal;   // total of the previous pass
};
inline constexpr std::size_t kNodeBytes = 40;  // one ".kzn" record
static_assert(sizeof(KZNode) == kNodeBytes);
static_assert(offsetof(KZNode, parent) == 0);
static_assert(offsetof(KZNode, suffix) == 4);
static_assert(offsetof(KZNode, firstChild) == 8);
static_assert(offsetof(KZNode, next) == 12);
static_assert(offsetof(KZNode, depth) == 16);
static_assert(offsetof(KZNode, symbol) == 18);
static_assert(offsetof(KZNode, flags) == 19);
static_assert(offsetof(KZNode, total) == 20);
static_assert(offsetof(KZNode, suffixHead) == 24);
static_assert(offsetof(KZNode, suffixNext) == 28);
static_assert(offsetof(KZNode, spam) == 32);
static_assert(offsetof(KZNode, prevTotal) == 36);

// The base header, 160 bytes: the ".kzd" file.
struct KZDBHdr {
  std::uint32_t docCount;        // texts learned in the current pass
  std::uint32_t byteCount;       // prepared bytes learned in the current pass
  std::uint32_t slotsUsed;       // slots in use, written when a writable base closes
  std::uint32_t condemnedCount;  // nodes condemned since the last sweep
  std::uint32_t capacity;        // node slots; after finishing, the number of nodes
  std::uint8_t reserved[120];    // not interpreted
  std::uint8_t ruleByte;         // copied from the rules; not interpreted
  std::uint8_t reserved2[3];     // not interpreted
  std::uint32_t threshold;       // count threshold of learning
  std::uint32_t multiplier;      // back-off limit is threshold x multiplier
  std::uint16_t ruleWord;        // low 16 bits of the rules' ruleWord; not interpreted
  std::uint16_t pass;            // number of the current training pass
  std::uint8_t frozen;           // 1 for a finished base
  std::uint8_t reserved3[3];     // not interpreted

  KZDBHdr() { SetDefaults(); }
  void SetDefaults();
};
inline constexpr std::size_t kHeaderBytes = 160;  // the ".kzd" file
static_assert(sizeof(KZDBHdr) == kHeaderBytes);
static_assert(offsetof(KZDBHdr, docCount) == 0);
static_assert(offsetof(KZDBHdr, byteCount) == 4);
static_assert(offsetof(KZDBHdr, slotsUsed) == 8);
static_assert(offsetof(KZDBHdr, condemnedCount) == 12);
static_assert(offsetof(KZDBHdr, capacity) == 16);
static_assert(offsetof(KZDBHdr, reserved) == 20);
static_assert(offsetof(KZDBHdr, ruleByte) == 140);
static_assert(offsetof(KZDBHdr, threshold) == 144);
static_assert(offsetof(KZDBHdr, multiplier) == 148);
static_assert(offsetof(KZDBHdr, ruleWord) == 152);
static_assert(offsetof(KZDBHdr, pass) == 154);
static_assert(offsetof(KZDBHdr, frozen) == 156);

inline constexpr std::uint32_t kDefaultCapacity = 25000000;  // header default
inline constexpr std::uint32_t kDefaultThreshold = 4;        // header default
inline constexpr std::uint16_t kDefaultRuleWord = 4;         // header default

// One depth bucket of the histogram, 12 bytes.
struct KZHistBucket {
  std::uint32_t sumTotal;   // sum of `total` over the nodes of this depth
  std::uint32_t sumSpam;    // sum of `spam`
  std::uint32_t nodeCount;  // number of those nodes
};
inline constexpr std::size_t kHistBuckets = 250;  // bucket 249 gathers depths 249 and more
inline constexpr std::size_t kHistBytes = 3000;   // the ".kzs" file
static_assert(sizeof(KZHistBucket) == 12);
static_assert(kHistBuckets * sizeof(KZHistBucket) == kHistBytes);
