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
// The bases themselves (null when absent); valid until the next interface call.
KZMnemora* EngineOpenBase();
KZMnemora* EngineTrainingBase();
