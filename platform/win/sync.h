// Critical sections: re-entrant for the thread that holds them, as on Windows.
#pragma once

#include <mutex>

#include "platform/win/types.h"

struct CRITICAL_SECTION {
  std::recursive_mutex* impl = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
