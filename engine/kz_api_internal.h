// The interface's process-wide state, for the engine's own tests and tools.
// Callers must hold no gate; not for use by the rest of the system.
#pragma once

#include "engine/kz_rules.h"

class KZMnemora;

// The rules the next base will take.
KZRules EngineRules();
// Deletes both bases and the remembered directory and restores the load-time
// rules, as a fresh library load would.
void EngineReset();
// Forgets the remembered directory and nothing else. The calls never leave an
// open base without its directory; this lets a test check that a call which
// finds no directory leaves the open base alone all the same.
void EngineForgetBaseDir();
// The bases themselves (null when absent); valid until the next interface call.
KZMnemora* EngineOpenBase();
KZMnemora* EngineTrainingBase();
