// The in-process COM server: the library's lock count and the class factory
// of its one class. The four library exports (exports.cpp) are built on these.
//
// The lock count covers every live add-in object and class factory and every
// LockServer lock, so that the library reports it may unload only when no
// pointer into it is held.
#pragma once

#include "platform/com/com.h"

namespace addin {

void LockModule();
void UnlockModule();
long ModuleLockCount();

// Creates TOLQuorVaneImpl objects; aggregation is allowed.
class TOLQuorVaneFactory final : public com::ComObject<IClassFactory> {
 public:
  TOLQuorVaneFactory();

  // With an outer object only IUnknown may be asked for (the inner,
  // non-delegating one); anything else is CLASS_E_NOAGGREGATION.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  // An unlock without a matching lock is refused (E_UNEXPECTED) rather than
  // letting the count drop below the objects still alive.
  HRESULT LockServer(BOOL lock) override;

 private:
  ~TOLQuorVaneFactory() override;
};

}  // namespace addin
