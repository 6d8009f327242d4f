// COM on Linux: result codes, GUIDs, IUnknown and IDispatch, BSTR and VARIANT,
// connection-point interfaces and a small class registry. Interfaces have the
// standard COM shape; objects are plain C++ objects that count references.
// The binary layout is not that of Windows COM: it only has to agree with
// itself inside one process.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/win/types.h"

// ---- Result codes -----------------------------------------------------------

using HRESULT = LONG;
using SCODE = LONG;

inline constexpr HRESULT MakeHresult(std::uint32_t value) { return static_cast<HRESULT>(value); }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
inline constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
inline constexpr HRESULT E_ABORT = MakeHresult(0x80004004u);
inline constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
inline constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005u);
inline constexpr HRESULT E_HANDLE = MakeHresult(0x80070006u);
inline constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
inline constexpr HRESULT SELFREG_E_TYPELIB = MakeHresult(0x80040200u);
inline constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201u);
inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHresult(0x80040200u);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHresult(0x80040201u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHresult(0x80040202u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006u);
inline constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009u);
inline constexpr HRESULT DISP_E_BADINDEX = MakeHresult(0x8002000Bu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHresult(0x8002000Fu);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHresult(0x8002802Bu);

inline constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline constexpr bool FAILED(HRESULT hr) { return hr < 0; }
inline constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  return error == 0 ? S_OK : MakeHresult((error & 0xFFFFu) | 0x80070000u);
}

// ---- GUIDs ------------------------------------------------------------------

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
  }
  friend constexpr bool operator<(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i) {
      if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    }
    return false;
  }
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

namespace com {

namespace detail {
constexpr int HexDigit(char c) {
  return (c >= '0' && c <= '9')   ? c - '0'
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                  : -1;
}
constexpr bool ParseGuid(std::string_view s, GUID& g) {
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  std::uint8_t bytes[16] = {};
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '-') continue;
    if (i + 1 >= s.size()) return false;
    int hi = HexDigit(s[i]);
    int lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0 || n >= 16) return false;
    bytes[n++] = static_cast<std::uint8_t>(hi * 16 + lo);
    ++i;
  }
  if (n != 16) return false;
  g.Data1 = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
            (std::uint32_t{bytes[2]} << 8) | bytes[3];
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  return true;
}
}  // namespace detail

// A GUID constant from its text, braces optional:
//   inline constexpr IID IID_Foo = com::Guid("00063001-0000-0000-C000-000000000046");
// A malformed text does not compile.
consteval GUID Guid(std::string_view text) {
  GUID g{};
  if (!detail::ParseGuid(text, g)) throw "malformed GUID text";
  return g;
}

// Runtime forms: "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, and back.
std::string GuidToString(const GUID& guid);
bool GuidFromString(std::string_view text, GUID* guid);

}  // namespace com

inline constexpr GUID GUID_NULL{};
inline constexpr IID IID_NULL{};

// ---- IUnknown ---------------------------------------------------------------

// Every interface names its identity (kIid) and the interface it extends (Base),
// so that the ComObject template can answer QueryInterface for the whole chain.
struct IUnknown {
  static constexpr IID kIid = com::Guid("00000000-0000-0000-C000-000000000046");
  using Base = void;

  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Objects die through Release, never through delete on an interface.
  virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

inline constexpr IID IID_IUnknown = IUnknown::kIid;

namespace com {

// True when iid names I or one of the interfaces I extends.
template <class I>
constexpr bool Implements(REFIID iid) {
  if constexpr (std::is_void_v<I>) {
    return false;
  } else {
    return iid == I::kIid || Implements<typename I::Base>(iid);
  }
}

// Reference counting and QueryInterface for an object that implements the
// given interfaces. A new object holds one reference, its creator's; the last
// Release deletes it. Counting is atomic, so references may be dropped on any
// thread. Derived classes answer further identities through QueryExtra.
template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown) {
      *object = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (Implements<First>(iid)) {
      *object = static_cast<First*>(this);
    } else {
      (void)(((Implements<Rest>(iid)) && (*object = static_cast<Rest*>(this), true)) || ...);
    }
    if (!*object) *object = QueryExtra(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // The object's own IUnknown identity.
  IUnknown* Unknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 protected:
  ~ComObject() override = default;
  // Another interface pointer for iid, not yet AddRef'ed, or null.
  virtual void* QueryExtra(REFIID) { return nullptr; }

 private:
  std::atomic<ULONG> refs_{1};
};

// Holds one reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference to p.
  explicit ComPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  // Adopts a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr c;
    c.p_ = p;
    return c;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Gives up the reference without releasing it.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void Reset() {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  // Releases the held reference and returns the slot for an out parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(U::kIid, out.PutVoid());
    return out;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace com

// ---- BSTR ---------------------------------------------------------------------

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
// A BSTR points at its first character; the byte length sits in the four bytes
// before it and a NUL follows the last character. Null is the empty text.
using BSTR = OLECHAR*;

BSTR SysAllocString(LPCOLESTR text);
// len characters from text (text may be null: the characters are zero).
BSTR SysAllocStringLen(LPCOLESTR text, UINT len);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);
// Replaces *slot with a copy of text; false when out of memory.
BOOL SysReAllocString(BSTR* slot, LPCOLESTR text);

namespace com {
BSTR BstrFromUtf8(std::string_view text);
std::string Utf8FromBstr(BSTR text);
// BSTRs allocated and not yet freed, process-wide; lets tests find leaks.
long LiveBstrCount();
}  // namespace com

// ---- VARIANT ------------------------------------------------------------------

using VARTYPE = std::uint16_t;
using VARIANT_BOOL = std::int16_t;
using DATE = double;  // OLE date: days since 1899-12-30, fraction = time of day
using SHORT = std::int16_t;
using USHORT = std::uint16_t;

inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct SAFEARRAY;  // opaque; no stand-in builds one

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    float fltVal;
    double dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    LONGLONG llVal;
    ULONGLONG ullVal;
    int intVal;
    UINT uintVal;
    ULONG ulVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    double* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    void* byref;
  };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, interface reference) unless VT_BYREF,
// and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// dest is cleared first; BSTRs are duplicated and interfaces AddRef'ed.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

namespace com {
// Variants for arguments. Bstr copies the text; Dispatch and Unknown take a new
// reference; the ByRef forms point at the caller's storage and own nothing.
VARIANT VariantEmpty();
VARIANT VariantI4(LONG value);
VARIANT VariantBool(bool value);
VARIANT VariantR8(double value);
VARIANT VariantDate(DATE value);
VARIANT VariantBstr(std::u16string_view text);
VARIANT VariantDispatch(IDispatch* object);
VARIANT VariantUnknown(IUnknown* object);
VARIANT VariantByRefBool(VARIANT_BOOL* slot);
VARIANT VariantByRefVariant(VARIANT* slot);
// The argument left out: VT_ERROR with DISP_E_PARAMNOTFOUND.
VARIANT VariantMissing();
bool IsMissing(const VARIANT& v);
// A variant passed by reference (VT_VARIANT | VT_BYREF), followed to its value.
const VARIANT& VariantValue(const VARIANT& v);
// The integer a variant holds (I2, I4, INT, UI1, or an I2/I4 by reference);
// false for any other type.
bool VariantToInt(const VARIANT& v, int* out);
}  // namespace com

// ---- IDispatch ----------------------------------------------------------------

using DISPID = LONG;
using LCID = DWORD;

inline constexpr DISPID DISPID_VALUE = 0;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr WORD DISPATCH_METHOD = 0x1;
inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
inline constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;

// The arguments of one Invoke, last argument first (rgvarg[0] is the last).
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  void* pfnDeferredFillIn;
  SCODE scode;
};

// Type information: platform/com/type_info.h. An object without any may
// answer GetTypeInfoCount with 0 and GetTypeInfo with E_NOTIMPL.
struct ITypeInfo;

struct IDispatch : IUnknown {
  static constexpr IID kIid = com::Guid("00020400-0000-0000-C000-000000000046");
  using Base = IUnknown;

  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                                DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;
};
using LPDISPATCH = IDispatch*;

inline constexpr IID IID_IDispatch = IDispatch::kIid;

namespace com {
// An automation object whose interfaces are called directly: it offers no
// type information and no late binding, so those IDispatch entries say so.
template <class First, class... Rest>
class DispatchObject : public ComObject<First, Rest...> {
 public:
  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
};
}  // namespace com

// ---- Connection points ----------------------------------------------------------

struct IConnectionPointContainer;

struct IConnectionPoint;

// The connections of one point are not enumerated; EnumConnections may
// answer E_NOTIMPL.
struct IEnumConnections : IUnknown {
  static constexpr IID kIid = com::Guid("B196B287-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;
};

// The connection points of a container, one after the other. Next hands out
// up to count points (each with a reference for the caller) and answers
// S_FALSE when fewer were left; Skip likewise.
struct IEnumConnectionPoints : IUnknown {
  static constexpr IID kIid = com::Guid("B196B285-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;

  virtual HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;
};

struct IConnectionPoint : IUnknown {
  static constexpr IID kIid = com::Guid("B196B286-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;

  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;
};

struct IConnectionPointContainer : IUnknown {
  static constexpr IID kIid = com::Guid("B196B284-BAB4-101A-B69C-00AA00341D07");
  using Base = IUnknown;

  virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

inline constexpr IID IID_IConnectionPoint = IConnectionPoint::kIid;
inline constexpr IID IID_IConnectionPointContainer = IConnectionPointContainer::kIid;

// ---- Class objects --------------------------------------------------------------

struct IClassFactory : IUnknown {
  static constexpr IID kIid = com::Guid("00000001-0000-0000-C000-000000000046");
  using Base = IUnknown;

  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
inline constexpr IID IID_IClassFactory = IClassFactory::kIid;

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
inline constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Apartments are not modelled: these only count, and always succeed.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD flags);
void CoUninitialize();

// Looks up the class factory registered for clsid (com::RegisterClassObject),
// creates an object and asks it for iid.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID iid,
                         void** object);

namespace com {
// Makes a class creatable in this process (the part a server's registration
// plays on Windows). The registry keeps a reference to the factory.
HRESULT RegisterClassObject(REFCLSID clsid, IClassFactory* factory);
HRESULT RevokeClassObject(REFCLSID clsid);
}  // namespace com
