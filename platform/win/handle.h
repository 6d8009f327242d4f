// Kernel-object handles. Every HANDLE the stand-ins give out names a KernelObject
// in one process-wide table; CloseHandle drops the table's reference, so a thread
// still waiting on an object keeps it alive until it is done.
#pragma once

#include <memory>

#include "platform/win/types.h"

namespace win {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
};

// Registers the object and returns its new handle (never 0 or INVALID_HANDLE_VALUE).
HANDLE NewHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null when the handle is unknown or of another kind.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> HandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace win

// Removes the handle; false with ERROR_INVALID_HANDLE for an unknown one.
BOOL CloseHandle(HANDLE handle);
