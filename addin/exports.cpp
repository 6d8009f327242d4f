// The library's four exports: all that a COM host sees of it.
#include "addin/exports.h"

#include <new>

#include "addin/com_server.h"
#include "addin/ol_quorvane_ids.h"
#include "addin/registration.h"
#include "platform/office/module.h"

QV_EXPORT HRESULT DllCanUnloadNow() { return addin::ModuleLockCount() == 0 ? S_OK : S_FALSE; }

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_OLQuorVane) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new (std::nothrow) addin::TOLQuorVaneFactory;
  if (!factory) return E_OUTOFMEMORY;
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

QV_EXPORT HRESULT DllRegisterServer() { return addin::RegisterServer(); }

QV_EXPORT HRESULT DllUnregisterServer() { return addin::UnregisterServer(); }
