#include "engine/kz_gate.h"

KZGate::KZGate() { InitializeCriticalSection(&section_); }
KZGate::~KZGate() { DeleteCriticalSection(&section_); }
void KZGate::Enter() { EnterCriticalSection(&section_); }
void KZGate::Leave() { LeaveCriticalSection(&section_); }
