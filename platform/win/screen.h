// The primary screen's size as the system reports it. The window layer sets
// the real size once it knows it; until then 1280 x 1024 (or QV_SCREEN_SIZE,
// "WIDTHxHEIGHT") stands in.
#pragma once

#include "platform/win/types.h"

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;

int GetSystemMetrics(int index);

namespace win {
void SetScreenSize(int width, int height);
}  // namespace win
