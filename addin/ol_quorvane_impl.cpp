#include "addin/ol_quorvane_impl.h"

#include <new>
#include <string_view>

#include "addin/com_server.h"
#include "addin/ol_quorvane_ids.h"

namespace {

struct MethodName {
  std::u16string_view name;
  DISPID id;
  UINT args;  // arguments Invoke expects
};

constexpr MethodName kMethods[] = {
    {u"OnConnection", kDispidOnConnection, 4},
    {u"OnDisconnection", kDispidOnDisconnection, 2},
    {u"OnAddInsUpdate", kDispidOnAddInsUpdate, 1},
    {u"OnStartupComplete", kDispidOnStartupComplete, 1},
    {u"OnBeginShutdown", kDispidOnBeginShutdown, 1},
};

char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Dispatch names compare without regard to case.
bool SameName(std::u16string_view a, const OLECHAR* b) {
  std::size_t i = 0;
  for (; b[i] != 0; ++i) {
    if (i >= a.size() || Fold(a[i]) != Fold(b[i])) return false;
  }
  return i == a.size();
}

const VARIANT& Deref(const VARIANT& v) { return com::VariantValue(v); }

// An object argument; null for an empty one. False on a type mismatch.
bool ArgDispatch(const VARIANT& arg, com::ComPtr<IDispatch>* out) {
  const VARIANT& v = Deref(arg);
  switch (v.vt) {
    case VT_EMPTY:
    case VT_NULL:
      *out = nullptr;
      return true;
    case VT_DISPATCH:
      *out = com::ComPtr<IDispatch>(v.pdispVal);
      return true;
    case VT_DISPATCH | VT_BYREF:
      *out = com::ComPtr<IDispatch>(v.ppdispVal ? *v.ppdispVal : nullptr);
      return true;
    case VT_UNKNOWN:
      *out = nullptr;
      return !v.punkVal || SUCCEEDED(v.punkVal->QueryInterface(IID_IDispatch, out->PutVoid()));
    default:
      return false;
  }
}

bool ArgInt(const VARIANT& arg, int* out) { return com::VariantToInt(arg, out); }

}  // namespace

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

HRESULT TOLQuorVaneImpl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TOLQuorVaneImpl::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (!info) return E_POINTER;
  *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TOLQuorVaneImpl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                       DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (!names[0]) return DISP_E_UNKNOWNNAME;
  for (const auto& method : kMethods) {
    if (SameName(method.name, names[0])) {
      ids[0] = method.id;
      // Arguments are passed by position only.
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT TOLQuorVaneImpl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                VARIANT* result, EXCEPINFO* exception, UINT* argError) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const MethodName* method = nullptr;
  for (const auto& m : kMethods) {
    if (m.id == id) method = &m;
  }
  if (!method || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  UINT given = params ? params->cArgs : 0;
  if (params && params->cNamedArgs != 0) return DISP_E_PARAMNOTFOUND;
  if (given != method->args || (given > 0 && !params->rgvarg)) return DISP_E_BADPARAMCOUNT;
  // rgvarg holds the last argument first.
  auto arg = [&](UINT i) -> const VARIANT& { return params->rgvarg[given - 1 - i]; };
  auto mismatch = [&](UINT i) {
    if (argError) *argError = given - 1 - i;
    return DISP_E_TYPEMISMATCH;
  };

  HRESULT hr = S_OK;
  switch (id) {
    case kDispidOnConnection: {
      com::ComPtr<IDispatch> application, addInInst;
      int mode = 0;
      if (!ArgDispatch(arg(0), &application)) return mismatch(0);
      if (!ArgInt(arg(1), &mode)) return mismatch(1);
      if (!ArgDispatch(arg(2), &addInInst)) return mismatch(2);
      hr = OnConnection(application.Get(), static_cast<AddInConnectMode>(mode), addInInst.Get(),
                        nullptr);
      break;
    }
    case kDispidOnDisconnection: {
      int mode = 0;
      if (!ArgInt(arg(0), &mode)) return mismatch(0);
      hr = OnDisconnection(static_cast<AddInDisconnectMode>(mode), nullptr);
      break;
    }
    case kDispidOnAddInsUpdate: hr = OnAddInsUpdate(nullptr); break;
    case kDispidOnStartupComplete: hr = OnStartupComplete(nullptr); break;
    case kDispidOnBeginShutdown: hr = OnBeginShutdown(nullptr); break;
  }
  if (result) VariantInit(result);
  if (FAILED(hr)) {
    if (exception) {
      *exception = EXCEPINFO{};
      exception->scode = hr;
    }
    return DISP_E_EXCEPTION;
  }
  return S_OK;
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
  }
  return S_OK;
}

HRESULT TOLQuorVaneImpl::OnDisconnection(AddInDisconnectMode RemoveMode, SAFEARRAY**) {
  try {
    if (RemoveMode == kDisconnectUserClosed || !m_Disconnecting) Disconnect();
  } catch (...) {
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
  }
  return S_OK;
}

HRESULT TOLQuorVaneImpl::OnBeginShutdown(SAFEARRAY**) { return E_NOTIMPL; }

// ---- IConnectionPointContainer --------------------------------------------------------

HRESULT TOLQuorVaneImpl::EnumConnectionPoints(IEnumConnectionPoints** points) {
  if (!points) return E_POINTER;
  *points = nullptr;
  return E_NOTIMPL;
}

HRESULT TOLQuorVaneImpl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return m_Points.Find(iid, point);
}
