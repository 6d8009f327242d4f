// The two threshold adjustments of finishing, as plain functions so that their
// edge cases can be checked without a base of 200,000 nodes. KZMnemora::Finish,
// KZNeurons::Prune and KZNeurons::Restructure are declared with their classes.
#pragma once

#include <cstdint>
#include <optional>

// The threshold a value asks for, as an integer within [floor, 100]; a value
// that is not a number keeps the floor, so finishing never lowers it.
std::uint32_t FitThreshold(float value, std::uint32_t floor);

// First adjustment: 5e-6 x live x threshold.
std::uint32_t ScaledThreshold(float live, float threshold, std::uint32_t floor);

// Second adjustment: ln t as a straight line in sqrt(live) through (L1, t1) and
// (L2, t2), read at 200,000 live nodes. None when the line is not defined (the
// two live counts equal, or a threshold not positive).
std::optional<std::uint32_t> LineFitThreshold(float L1, float t1, float L2, float t2, std::uint32_t floor);
