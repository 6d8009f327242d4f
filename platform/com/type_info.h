// Type information: what an automation interface, a dispatch interface or a
// class looks like (its methods with their dispatch ids and parameters), held
// in a type library with its identity and version, and late-bound calls made
// through it. A library is built from a description in code, the way a type
// library compiled into a server describes the server's own types; the
// registry entries that registering it writes come from the same library.
//
// Parameters are passed by position only; their dispatch ids are their
// positions (0 for the first).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/com.h"

using MEMBERID = DISPID;
inline constexpr MEMBERID MEMBERID_NIL = DISPID_UNKNOWN;

enum TYPEKIND : int {
  TKIND_INTERFACE = 3,
  TKIND_DISPATCH = 4,
  TKIND_COCLASS = 5,
};

enum INVOKEKIND : int {
  INVOKE_FUNC = 1,
};

// Type flags (TYPEATTR::wTypeFlags).
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;

inline constexpr HRESULT DISP_E_NONAMEDARGS = MakeHresult(0x80020007u);

struct TYPEATTR {
  GUID guid;
  TYPEKIND typekind;
  WORD cFuncs;
  WORD cImplTypes;
  WORD wTypeFlags;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
};

struct FUNCDESC {
  MEMBERID memid;
  INVOKEKIND invkind;
  SHORT cParams;
  VARTYPE* lprgvtParams;  // the parameters' types, first parameter first
  VARTYPE vtReturn;
};

struct TLIBATTR {
  GUID guid;
  LCID lcid;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  WORD wLibFlags;
};

struct ITypeLib;

struct ITypeInfo : IUnknown {
  static constexpr IID kIid = com::Guid("00020401-0000-0000-C000-000000000046");
  using Base = IUnknown;

  // The attributes live until ReleaseTypeAttr.
  virtual HRESULT GetTypeAttr(TYPEATTR** attr) = 0;
  virtual void ReleaseTypeAttr(TYPEATTR* attr) = 0;
  // Method index, from 0; the description lives until ReleaseFuncDesc.
  virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) = 0;
  virtual void ReleaseFuncDesc(FUNCDESC* desc) = 0;
  // The method's name, then its parameters' names; the caller frees them.
  virtual HRESULT GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) = 0;
  // names[0] a method (without regard to case), the rest its parameters.
  virtual HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) = 0;
  // Calls the method on instance, an interface pointer of this type: the
  // arguments are converted to the parameters' types first. A failed
  // result of the method is DISP_E_EXCEPTION with the result in exception.
  virtual HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, UINT* argError) = 0;
  // MEMBERID_NIL asks for the type itself. Null out pointers are skipped.
  virtual HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext,
                                   BSTR* helpFile) = 0;
  virtual HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) = 0;
};

struct ITypeLib : IUnknown {
  static constexpr IID kIid = com::Guid("00020402-0000-0000-C000-000000000046");
  using Base = IUnknown;

  virtual UINT GetTypeInfoCount() = 0;
  virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** info) = 0;
  virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) = 0;
  virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) = 0;
  virtual HRESULT GetLibAttr(TLIBATTR** attr) = 0;
  virtual void ReleaseTLibAttr(TLIBATTR* attr) = 0;
  // index -1 asks for the library itself.
  virtual HRESULT GetDocumentation(int index, BSTR* name, BSTR* doc, DWORD* helpContext,
                                   BSTR* helpFile) = 0;
};

inline constexpr IID IID_ITypeInfo = ITypeInfo::kIid;
inline constexpr IID IID_ITypeLib = ITypeLib::kIid;

namespace com {

struct ParamDescription {
  std::u16string name;
  // VT_DISPATCH (also from an empty or an IUnknown argument), VT_I4 (any
  // integer), VT_BSTR, VT_BOOL, or VT_VARIANT (passed as given).
  VARTYPE vt = VT_VARIANT;
};

struct MethodDescription {
  std::u16string name;
  DISPID id = DISPID_UNKNOWN;
  std::vector<ParamDescription> params;
  // Calls the method on instance with the converted arguments, first
  // argument first; its result is the method's.
  std::function<HRESULT(void* instance, VARIANT* args)> call;
};

struct TypeDescription {
  GUID guid{};
  TYPEKIND kind = TKIND_DISPATCH;
  std::u16string name;
  std::u16string doc;
  WORD flags = 0;
  std::vector<MethodDescription> methods;
  // Defined by another library and only referred to here: registering this
  // library writes no entry for it.
  bool imported = false;
};

struct LibraryDescription {
  GUID libid{};
  WORD major = 1, minor = 0;
  std::u16string name;
  std::u16string doc;
  std::vector<TypeDescription> types;
};

// A type library over the description; every type in it knows its library.
HRESULT CreateTypeLib(LibraryDescription description, ITypeLib** lib);

// One registry value under HKEY_CLASSES_ROOT; an empty name is the key's default value.
struct RegistryValue {
  std::string key;
  std::string name;
  std::string data;
};

// What registering lib, held by the file at path, writes: the key
// "TypeLib\{LIBID}\major.minor" with the library's doc string, its "0\win32"
// (the path), "FLAGS" and "HELPDIR" (helpDir); and for each interface of its
// own an "Interface\{IID}" key with the interface's name, its proxy (the
// automation marshaller) and its library with the version.
std::vector<RegistryValue> TypeLibRegistryValues(ITypeLib* lib, const std::string& path,
                                                 const std::string& helpDir);
// The keys those values lie in that unregistering deletes with all they hold.
std::vector<std::string> TypeLibRegistryKeys(ITypeLib* lib);

}  // namespace com
