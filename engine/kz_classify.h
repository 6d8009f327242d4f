// Classification constants and the logarithm table shared by every base.
// KZNeurons::Classify and KZMnemora::Classify are declared with their classes.
#pragma once

#include <array>
#include <cstdint>

inline constexpr float kEscape = 0.02f;            // probability of a byte never seen after its context
inline constexpr std::uint32_t kMinCount = 15;     // context count below which classification backs off
inline constexpr std::uint32_t kLogTableSize = 5000;  // counts below this take their log from the table

// Entry 0 holds ln(escape), entry i holds ln(i). Written only under the
// interface gate (the table is shared by every base).
extern std::array<float, kLogTableSize> g_LogTable;

// Fills entries 1 to 4999; cheap to call again.
void FillLogTable();
