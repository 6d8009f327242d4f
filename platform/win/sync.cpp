#include "platform/win/sync.h"

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new std::recursive_mutex; }

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  delete cs->impl;
  cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->lock(); }
void LeaveCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->unlock(); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return cs->impl->try_lock() ? TRUE : FALSE; }
