#include "platform/com/com.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win/wide.h"

namespace com {

std::string GuidToString(const GUID& g) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool GuidFromString(std::string_view text, GUID* guid) {
  GUID g{};
  if (!guid || !detail::ParseGuid(text, g)) return false;
  *guid = g;
  return true;
}

}  // namespace com

// ---- BSTR ---------------------------------------------------------------------

namespace {

std::atomic<long> g_liveBstrs{0};

// The block holds the 4-byte byte length, the characters and a NUL.
BSTR AllocBytes(const void* data, std::uint32_t bytes) {
  std::size_t total = sizeof(std::uint32_t) + bytes + sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (!block) return nullptr;
  std::memcpy(block, &bytes, sizeof bytes);
  unsigned char* chars = block + sizeof(std::uint32_t);
  if (data) {
    std::memcpy(chars, data, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  std::memset(chars + bytes, 0, sizeof(OLECHAR));
  g_liveBstrs.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<BSTR>(chars);
}

}  // namespace

BSTR SysAllocString(LPCOLESTR text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(win::WideLength(text)));
}

BSTR SysAllocStringLen(LPCOLESTR text, UINT len) {
  if (len > 0x7FFFFFF0u / sizeof(OLECHAR)) return nullptr;
  return AllocBytes(text, len * static_cast<std::uint32_t>(sizeof(OLECHAR)));
}

void SysFreeString(BSTR text) {
  if (!text) return;
  g_liveBstrs.fetch_sub(1, std::memory_order_relaxed);
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(std::uint32_t));
}

UINT SysStringByteLen(BSTR text) {
  if (!text) return 0;
  std::uint32_t bytes;
  std::memcpy(&bytes, reinterpret_cast<unsigned char*>(text) - sizeof bytes, sizeof bytes);
  return bytes;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

BOOL SysReAllocString(BSTR* slot, LPCOLESTR text) {
  if (!slot) return FALSE;
  BSTR fresh = SysAllocString(text);
  if (text && !fresh) return FALSE;
  SysFreeString(*slot);
  *slot = fresh;
  return TRUE;
}

namespace com {

BSTR BstrFromUtf8(std::string_view text) {
  std::u16string wide = win::Utf8ToUtf16(text);
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8FromBstr(BSTR text) {
  if (!text) return {};
  return win::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

long LiveBstrCount() { return g_liveBstrs.load(std::memory_order_relaxed); }

}  // namespace com

// ---- VARIANT ------------------------------------------------------------------

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!(v->vt & VT_BYREF)) {
    switch (v->vt) {
      case VT_BSTR:
        SysFreeString(v->bstrVal);
        break;
      case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
      case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
      default:
        break;
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  VARIANT copy = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt == VT_BSTR && src->bstrVal) {
      copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (src->vt == VT_DISPATCH && src->pdispVal) {
      src->pdispVal->AddRef();
    } else if (src->vt == VT_UNKNOWN && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  VariantClear(dest);
  *dest = copy;
  return S_OK;
}

namespace com {

VARIANT VariantEmpty() {
  VARIANT v;
  VariantInit(&v);
  return v;
}

VARIANT VariantI4(LONG value) {
  VARIANT v = VariantEmpty();
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

VARIANT VariantBool(bool value) {
  VARIANT v = VariantEmpty();
  v.vt = VT_BOOL;
  v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

VARIANT VariantR8(double value) {
  VARIANT v = VariantEmpty();
  v.vt = VT_R8;
  v.dblVal = value;
  return v;
}

VARIANT VariantDate(DATE value) {
  VARIANT v = VariantEmpty();
  v.vt = VT_DATE;
  v.date = value;
  return v;
}

VARIANT VariantBstr(std::u16string_view text) {
  VARIANT v = VariantEmpty();
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return v;
}

VARIANT VariantDispatch(IDispatch* object) {
  VARIANT v = VariantEmpty();
  v.vt = VT_DISPATCH;
  v.pdispVal = object;
  if (object) object->AddRef();
  return v;
}

VARIANT VariantUnknown(IUnknown* object) {
  VARIANT v = VariantEmpty();
  v.vt = VT_UNKNOWN;
  v.punkVal = object;
  if (object) object->AddRef();
  return v;
}

VARIANT VariantByRefBool(VARIANT_BOOL* slot) {
  VARIANT v = VariantEmpty();
  v.vt = VT_BOOL | VT_BYREF;
  v.pboolVal = slot;
  return v;
}

VARIANT VariantByRefVariant(VARIANT* slot) {
  VARIANT v = VariantEmpty();
  v.vt = VT_VARIANT | VT_BYREF;
  v.pvarVal = slot;
  return v;
}

VARIANT VariantMissing() {
  VARIANT v = VariantEmpty();
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}

bool IsMissing(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

const VARIANT& VariantValue(const VARIANT& v) {
  if (v.vt == (VT_VARIANT | VT_BYREF) && v.pvarVal) return *v.pvarVal;
  return v;
}

bool VariantToInt(const VARIANT& arg, int* out) {
  const VARIANT& v = VariantValue(arg);
  switch (v.vt) {
    case VT_I2: *out = v.iVal; return true;
    case VT_I4: *out = v.lVal; return true;
    case VT_INT: *out = v.intVal; return true;
    case VT_UI1: *out = v.bVal; return true;
    case VT_I2 | VT_BYREF: *out = *v.piVal; return true;
    case VT_I4 | VT_BYREF: *out = *v.plVal; return true;
    default: return false;
  }
}

}  // namespace com

// ---- Class objects --------------------------------------------------------------

namespace {

std::atomic<int> g_comInits{0};

struct ClassTable {
  std::mutex mutex;
  std::map<CLSID, IClassFactory*> factories;
};

ClassTable& Classes() {
  static ClassTable* table = new ClassTable;  // lives until exit, like the process's COM
  return *table;
}

}  // namespace

HRESULT CoInitialize(void*) { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD) {
  g_comInits.fetch_add(1, std::memory_order_relaxed);
  return S_OK;
}

void CoUninitialize() { g_comInits.fetch_sub(1, std::memory_order_relaxed); }

HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  {
    ClassTable& t = Classes();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.factories.find(clsid);
    if (it == t.factories.end()) return REGDB_E_CLASSNOTREG;
    factory = it->second;
    factory->AddRef();
  }
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, object);
  factory->Release();
  return hr;
}

namespace com {

HRESULT RegisterClassObject(REFCLSID clsid, IClassFactory* factory) {
  if (!factory) return E_POINTER;
  factory->AddRef();
  IClassFactory* old = nullptr;
  {
    ClassTable& t = Classes();
    std::lock_guard<std::mutex> lock(t.mutex);
    IClassFactory*& slot = t.factories[clsid];
    old = slot;
    slot = factory;
  }
  if (old) old->Release();
  return S_OK;
}

HRESULT RevokeClassObject(REFCLSID clsid) {
  IClassFactory* old = nullptr;
  {
    ClassTable& t = Classes();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.factories.find(clsid);
    if (it == t.factories.end()) return E_INVALIDARG;
    old = it->second;
    t.factories.erase(it);
  }
  old->Release();
  return S_OK;
}

}  // namespace com
