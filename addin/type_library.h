// The add-in's type library "OLQuorVane Library" 1.0, built into the library:
// the class OLQuorVane (doc string "OLQuorVane Class"), its event interface
// IOLQuorVaneEvents (no methods) and the add-in contract _IDTExtensibility2,
// which it takes from the add-in designer library. The object's IDispatch
// answers from it; registration writes its entries.
#pragma once

#include "platform/com/type_info.h"

namespace addin {

// The one library of the process; the caller gets a reference of its own.
// Null only when out of memory.
ITypeLib* TypeLibrary();

// The type information of _IDTExtensibility2 in it, with a reference for the caller.
HRESULT ExtensibilityTypeInfo(ITypeInfo** info);

}  // namespace addin
