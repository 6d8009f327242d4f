// KZRules: the parameter block every new or opened base takes its capacity and
// thresholds from. Plain data.
#pragma once

#include <cstdint>

struct KZRules {
  std::uint32_t capacity = 1000;      // node slots of a new base; an opened base grows to it
  std::uint8_t ruleByte = 1;          // copied into new headers; not interpreted
  std::uint32_t headerThreshold = 4;  // initial header threshold (learning back-off)
  std::uint32_t nodeThreshold = 3;    // initial pruning threshold of the node store
  std::uint32_t ruleWord = 4;         // low 16 bits go into every header made or opened
};
