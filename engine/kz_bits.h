// Bit counting for the engine's bit maps.
#pragma once

#include <cstdint>

// Bits set in x, without relying on a population-count instruction: the
// engine is built for any x86-64, where std::popcount becomes a library call.
inline std::uint32_t Ones(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::uint32_t>((x * 0x0101010101010101ull) >> 56);
}
