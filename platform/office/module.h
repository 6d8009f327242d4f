// Facts about the loaded module (executable or shared library) that holds a
// given piece of code. A COM server uses it to register its own file.
#pragma once

#include <string>

// Marks one of a shared library's exported entry points. Everything else in
// the library stays hidden (the library is built with hidden visibility).
#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace office {

// Full host path of the module whose image contains `address`, e.g. the
// address of a function of that module; empty when no module holds it.
std::string ModulePathOf(const void* address);

}  // namespace office
