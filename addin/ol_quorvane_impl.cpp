#include "addin/ol_quorvane_impl.h"

#include <new>

#include "addin/com_server.h"
#include "addin/ol_quorvane_ids.h"
#include "addin/type_library.h"
#include "mail/error_log.h"

// ---- Creation and identity --------------------------------------------------------

TOLQuorVaneImpl::TOLQuorVaneImpl(IUnknown* outer) : m_Outer(outer ? outer : &m_Inner) {
  m_Points.Add(DIID_IOLQuorVaneEvents, kOLQuorVaneEventsMaxConnections);
  MakeSinks();
  addin::LockModule();
}

TOLQuorVaneImpl::~TOLQuorVaneImpl() {
  // Outlook disconnects before it lets go; a host that does not must not
  // leave the connection's services running behind a dead object.
  Disconnect();
  m_Life.reset();
  addin::UnlockModule();
}

HRESULT TOLQuorVaneImpl::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer && iid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  auto* made = new (std::nothrow) TOLQuorVaneImpl(outer);
  if (!made) return E_OUTOFMEMORY;
  made->m_Inner.AddRef();
  HRESULT hr = made->m_Inner.QueryInterface(iid, object);
  made->m_Inner.Release();  // frees the object when the query failed
  return hr;
}

HRESULT TOLQuorVaneImpl::TInnerUnknown::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IUnknown* found = nullptr;
  if (iid == IID_IUnknown) {
    found = this;
  } else if (iid == IID__IDTExtensibility2 || iid == IID_IDispatch) {
    found = static_cast<_IDTExtensibility2*>(owner_);
  } else if (iid == IID_IConnectionPointContainer) {
    found = static_cast<IConnectionPointContainer*>(owner_);
  } else {
    return E_NOINTERFACE;
  }
  found->AddRef();
  *object = found;
  return S_OK;
}

ULONG TOLQuorVaneImpl::TInnerUnknown::AddRef() {
  return owner_->m_Refs.fetch_add(1, std::memory_order_relaxed) + 1;
}

ULONG TOLQuorVaneImpl::TInnerUnknown::Release() {
  ULONG left = owner_->m_Refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) {
    // Teardown may pass the object around; keep it from dying twice.
    owner_->m_Refs.store(1, std::memory_order_relaxed);
    delete owner_;
  }
  return left;
}

HRESULT TOLQuorVaneImpl::QueryInterface(REFIID iid, void** object) {
  return m_Outer->QueryInterface(iid, object);
}
ULONG TOLQuorVaneImpl::AddRef() { return m_Outer->AddRef(); }
ULONG TOLQuorVaneImpl::Release() { return m_Outer->Release(); }

// ---- IDispatch ------------------------------------------------------------------------

// Everything goes through the type information of _IDTExtensibility2.
HRESULT TOLQuorVaneImpl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TOLQuorVaneImpl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return addin::ExtensibilityTypeInfo(info);
}

HRESULT TOLQuorVaneImpl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                       DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  com::ComPtr<ITypeInfo> info;
  if (HRESULT hr = addin::ExtensibilityTypeInfo(info.Put()); FAILED(hr)) return hr;
  return info->GetIDsOfNames(names, count, ids);
}

HRESULT TOLQuorVaneImpl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  com::ComPtr<ITypeInfo> info;
  if (HRESULT hr = addin::ExtensibilityTypeInfo(info.Put()); FAILED(hr)) return hr;
  return info->Invoke(static_cast<_IDTExtensibility2*>(this), id, flags, params, result,
                      exception, argError);
}

// ---- _IDTExtensibility2 ---------------------------------------------------------------

HRESULT TOLQuorVaneImpl::OnConnection(IDispatch* Application, AddInConnectMode ConnectMode,
                                      IDispatch*, SAFEARRAY**) {
  try {
    m_Application = nullptr;
    m_Connected = false;
    if (!Application) return S_OK;
    HRESULT hr = Application->QueryInterface(IID__Application, m_Application.PutVoid());
    if (SUCCEEDED(hr) && m_Application && ConnectMode == kConnectAfterStartup) {
      Init();
      StartUp();
    }
  } catch (...) {
    // The add-in stays inactive for this connection.
    mail::LogError("OnConnection - Exception Error Raised...");
  }
  return S_OK;
}

HRESULT TOLQuorVaneImpl::OnDisconnection(AddInDisconnectMode RemoveMode, SAFEARRAY**) {
  try {
    if (RemoveMode == kDisconnectUserClosed || !m_Disconnecting) Disconnect();
  } catch (...) {
    // A later disconnection may try again.
    m_Disconnecting = false;
    mail::LogError("OnDisconnection - Exception Error Raised...");
  }
  return S_OK;
}

HRESULT TOLQuorVaneImpl::OnAddInsUpdate(SAFEARRAY**) { return S_OK; }

HRESULT TOLQuorVaneImpl::OnStartupComplete(SAFEARRAY**) {
  try {
    if (!m_Connected) {
      Init();
      StartUp();
    }
  } catch (...) {
    mail::LogError("OnStartupComplete - Exception Error Raised...");
  }
  return S_OK;
}

HRESULT TOLQuorVaneImpl::OnBeginShutdown(SAFEARRAY**) { return E_NOTIMPL; }

// ---- IConnectionPointContainer --------------------------------------------------------

HRESULT TOLQuorVaneImpl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  return m_Points.Enum(points);
}

HRESULT TOLQuorVaneImpl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return m_Points.Find(iid, point);
}
