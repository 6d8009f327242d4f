#include "addin/type_library.h"

#include <mutex>

#include "addin/ol_quorvane_ids.h"
#include "platform/office/extensibility.h"
#include "platform/win/wide.h"

namespace addin {
namespace {

_IDTExtensibility2* Addin(void* instance) { return static_cast<_IDTExtensibility2*>(instance); }

// The five calls of the contract with their arguments; the custom array is
// passed as it came and never read.
com::TypeDescription Extensibility2() {
  com::TypeDescription t;
  t.guid = IID__IDTExtensibility2;
  t.kind = TKIND_DISPATCH;
  t.name = u"_IDTExtensibility2";
  t.flags = TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN;
  t.imported = true;
  const com::ParamDescription custom{u"custom", VT_VARIANT};
  t.methods = {
      {u"OnConnection",
       kDispidOnConnection,
       {{u"Application", VT_DISPATCH}, {u"ConnectMode", VT_I4}, {u"AddInInst", VT_DISPATCH}, custom},
       [](void* p, VARIANT* a) {
         return Addin(p)->OnConnection(a[0].pdispVal, static_cast<AddInConnectMode>(a[1].lVal),
                                       a[2].pdispVal, nullptr);
       }},
      {u"OnDisconnection",
       kDispidOnDisconnection,
       {{u"RemoveMode", VT_I4}, custom},
       [](void* p, VARIANT* a) {
         return Addin(p)->OnDisconnection(static_cast<AddInDisconnectMode>(a[0].lVal), nullptr);
       }},
      {u"OnAddInsUpdate", kDispidOnAddInsUpdate, {custom},
       [](void* p, VARIANT*) { return Addin(p)->OnAddInsUpdate(nullptr); }},
      {u"OnStartupComplete", kDispidOnStartupComplete, {custom},
       [](void* p, VARIANT*) { return Addin(p)->OnStartupComplete(nullptr); }},
      {u"OnBeginShutdown", kDispidOnBeginShutdown, {custom},
       [](void* p, VARIANT*) { return Addin(p)->OnBeginShutdown(nullptr); }},
  };
  return t;
}

com::LibraryDescription Description() {
  com::TypeDescription coclass;
  coclass.guid = CLSID_OLQuorVane;
  coclass.kind = TKIND_COCLASS;
  coclass.name = u"OLQuorVane";
  coclass.doc = win::Utf8ToUtf16(kOLQuorVaneClassHelp);
  coclass.flags = TYPEFLAG_FCANCREATE;

  com::TypeDescription events;
  events.guid = DIID_IOLQuorVaneEvents;
  events.kind = TKIND_DISPATCH;
  events.name = win::Utf8ToUtf16(kOLQuorVaneEventsName);
  events.doc = win::Utf8ToUtf16(kOLQuorVaneEventsHelp);

  com::LibraryDescription lib;
  lib.libid = LIBID_OLQuorVaneLib;
  lib.major = kOLQuorVaneLibMajor;
  lib.minor = kOLQuorVaneLibMinor;
  lib.name = u"OLQUORVANELib";
  lib.doc = win::Utf8ToUtf16(kOLQuorVaneLibName);
  lib.types = {Extensibility2(), coclass, events};
  return lib;
}

}  // namespace

ITypeLib* TypeLibrary() {
  static std::mutex mutex;
  // Kept for the life of the process, as a loaded type library is.
  static ITypeLib* library = nullptr;
  std::lock_guard<std::mutex> lock(mutex);
  if (!library && FAILED(com::CreateTypeLib(Description(), &library))) library = nullptr;
  if (library) library->AddRef();
  return library;
}

HRESULT ExtensibilityTypeInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  com::ComPtr<ITypeLib> lib = com::ComPtr<ITypeLib>::Adopt(TypeLibrary());
  if (!lib) return E_OUTOFMEMORY;
  return lib->GetTypeInfoOfGuid(IID__IDTExtensibility2, info);
}

}  // namespace addin
