// Trace texts: short lines on standard output that failures write on their way
// out of the engine. The host shows none of them; they help whoever reads the
// process's output.
#pragma once

#include <string_view>

// Writes the text on a line of its own.
void KZTrace(std::string_view text);

// Tracing is on unless a tool that fails on purpose many times (the fuzzer)
// turns it off.
void KZTraceEnable(bool enabled);
