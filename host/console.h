// The client's console. A mail client shows no standard output: what the
// add-in's engine writes there (its trace texts) is no message of the
// client's. So the client keeps the standard output it was started with for
// its own messages and sends the process's standard output elsewhere.
#pragma once

#include <cstdio>
#include <string>

namespace host {

// From now on the process's standard output goes to traceFile (appended;
// nowhere when it is empty). Returns the stream for the client's own
// messages (the original standard output); null with *error when the trace
// file cannot be opened, in which case nothing changed.
std::FILE* SeparateTraces(const std::string& traceFile, std::string* error);

}  // namespace host
