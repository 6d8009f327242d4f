// What the files of KZNeurons share and nothing else needs: the bits deferred
// counts keep in a record's flags and the room of their capped totals, and
// how many walks take turns below the root's list.
#pragma once

#include <cstdint>

#include "engine/kz_format.h"

// Deferred counts: the flags bits beside kFlagCondemned (see
// KZNeurons::SettleCounts). Bits 1 and 2: the node's suffix tree has seen a
// spam or a non-spam occurrence; bits 3 to 7: its total, capped, while the
// limit fits in them. Above that the capped totals lie beside the records
// (KZNeurons::caps_), two bytes each.
inline constexpr std::uint8_t kSeenSpam = 0x02;
inline constexpr std::uint8_t kSeenHam = 0x04;
inline constexpr std::uint8_t kSeenBoth = kSeenSpam | kSeenHam;
inline constexpr unsigned kCapShift = 3;
inline constexpr std::uint8_t kCapMask = 0xF8;
inline constexpr std::uint64_t kLargestFlagsCap = kCapMask >> kCapShift;
inline constexpr std::uint8_t kCapOne = 1u << kCapShift;
inline constexpr std::uint64_t kLargestCap = 0xFFFF;

// Walks taking turns, one below each node of the root's list, in the
// structure check and in a sweep's unlinking, so that their cache misses
// overlap. Four or sixteen made no difference to the check (bench/README.md,
// "Speed work, fifth round").
inline constexpr std::uint32_t kWalkParts = 8;
