#include "platform/com/type_info.h"

#include <cstdio>
#include <memory>
#include <new>

#include "platform/win/text.h"
#include "platform/win/wide.h"

namespace com {
namespace {

// The automation marshaller, the proxy of every dispatch interface.
constexpr char kDispatchProxy[] = "{00020420-0000-0000-C000-000000000046}";

struct Library;

bool SameName(const std::u16string& a, const OLECHAR* b) {
  return b && lstrcmpiW(a.c_str(), b) == 0;
}

void SetText(BSTR* out, const std::u16string& text) {
  if (out) *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// An argument converted to a parameter's type; false on a mismatch. The
// converted variant owns what it holds.
bool Convert(const VARIANT& given, VARTYPE vt, VARIANT* out) {
  VariantInit(out);
  const VARIANT& v = VariantValue(given);
  switch (vt) {
    case VT_VARIANT:
      return SUCCEEDED(VariantCopy(out, &given));
    case VT_DISPATCH: {
      IDispatch* object = nullptr;
      if (v.vt == VT_EMPTY || v.vt == VT_NULL) {
      } else if (v.vt == VT_DISPATCH) {
        object = v.pdispVal;
        if (object) object->AddRef();
      } else if (v.vt == (VT_DISPATCH | VT_BYREF)) {
        object = v.ppdispVal ? *v.ppdispVal : nullptr;
        if (object) object->AddRef();
      } else if (v.vt == VT_UNKNOWN) {
        if (v.punkVal &&
            FAILED(v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object)))) {
          return false;
        }
      } else {
        return false;
      }
      out->vt = VT_DISPATCH;
      out->pdispVal = object;
      return true;
    }
    case VT_I4: {
      int value = 0;
      if (!VariantToInt(v, &value)) return false;
      *out = VariantI4(value);
      return true;
    }
    case VT_BOOL:
      if (v.vt != VT_BOOL) return false;
      *out = VariantBool(v.boolVal != VARIANT_FALSE);
      return true;
    case VT_BSTR:
      if (v.vt != VT_BSTR) return false;
      out->vt = VT_BSTR;
      out->bstrVal = SysAllocStringLen(v.bstrVal, SysStringLen(v.bstrVal));
      return true;
    default:
      return false;
  }
}

class TypeInfo : public ComObject<ITypeInfo> {
 public:
  TypeInfo(Library* library, UINT index, const TypeDescription* type)
      : library_(library), index_(index), type_(type) {}

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetTypeAttr(TYPEATTR** attr) override {
    if (!attr) return E_POINTER;
    *attr = new (std::nothrow) TYPEATTR{type_->guid,
                                        type_->kind,
                                        static_cast<WORD>(type_->methods.size()),
                                        0,
                                        type_->flags,
                                        0,
                                        0};
    return *attr ? S_OK : E_OUTOFMEMORY;
  }
  void ReleaseTypeAttr(TYPEATTR* attr) override { delete attr; }

  HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override {
    if (!desc) return E_POINTER;
    *desc = nullptr;
    if (index >= type_->methods.size()) return TYPE_E_ELEMENTNOTFOUND;
    const MethodDescription& m = type_->methods[index];
    auto* types = new (std::nothrow) VARTYPE[m.params.size() + 1];
    if (!types) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < m.params.size(); ++i) types[i] = m.params[i].vt;
    *desc = new (std::nothrow)
        FUNCDESC{m.id, INVOKE_FUNC, static_cast<SHORT>(m.params.size()), types, VT_ERROR};
    if (!*desc) delete[] types;
    return *desc ? S_OK : E_OUTOFMEMORY;
  }
  void ReleaseFuncDesc(FUNCDESC* desc) override {
    if (!desc) return;
    delete[] desc->lprgvtParams;
    delete desc;
  }

  HRESULT GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override {
    if (!names || !count) return E_POINTER;
    *count = 0;
    const MethodDescription* m = Method(id);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    if (maxNames > 0) SetText(&names[(*count)++], m->name);
    for (const ParamDescription& p : m->params) {
      if (*count >= maxNames) break;
      SetText(&names[(*count)++], p.name);
    }
    return S_OK;
  }

  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) override {
    if (!names || !ids || count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = MEMBERID_NIL;
    const MethodDescription* method = nullptr;
    for (const MethodDescription& m : type_->methods) {
      if (SameName(m.name, names[0])) method = &m;
    }
    if (!method) return DISP_E_UNKNOWNNAME;
    ids[0] = method->id;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
      for (std::size_t p = 0; p < method->params.size(); ++p) {
        if (SameName(method->params[p].name, names[i])) ids[i] = static_cast<MEMBERID>(p);
      }
      if (ids[i] == MEMBERID_NIL) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
  }

  HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override {
    const MethodDescription* method = Method(id);
    if (!method || !method->call || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
    if (!instance) return E_INVALIDARG;
    const UINT given = params ? params->cArgs : 0;
    if (params && params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    if (given != method->params.size() || (given > 0 && !params->rgvarg)) {
      return DISP_E_BADPARAMCOUNT;
    }
    // rgvarg holds the last argument first.
    std::vector<VARIANT> args(given);
    const auto clear = [&args] {
      for (VARIANT& a : args) VariantClear(&a);
    };
    for (UINT i = 0; i < given; ++i) {
      if (!Convert(params->rgvarg[given - 1 - i], method->params[i].vt, &args[i])) {
        clear();
        if (argError) *argError = given - 1 - i;
        return DISP_E_TYPEMISMATCH;
      }
    }
    const HRESULT hr = method->call(instance, args.data());
    clear();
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

  HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext,
                           BSTR* helpFile) override {
    if (helpContext) *helpContext = 0;
    if (helpFile) *helpFile = nullptr;
    if (id == MEMBERID_NIL) {
      SetText(name, type_->name);
      SetText(doc, type_->doc);
      return S_OK;
    }
    const MethodDescription* m = Method(id);
    if (!m) return TYPE_E_ELEMENTNOTFOUND;
    SetText(name, m->name);
    if (doc) *doc = nullptr;
    return S_OK;
  }

  HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;

 private:
  const MethodDescription* Method(MEMBERID id) const {
    for (const MethodDescription& m : type_->methods) {
      if (m.id == id) return &m;
    }
    return nullptr;
  }

  Library* library_;
  UINT index_;
  const TypeDescription* type_;
};

// The library owns its type infos; they count their references on it.
struct Library : ComObject<ITypeLib> {
  explicit Library(LibraryDescription d) : description(std::move(d)) {
    for (UINT i = 0; i < description.types.size(); ++i) {
      infos.push_back(std::make_unique<TypeInfo>(this, i, &description.types[i]));
    }
  }

  UINT GetTypeInfoCount() override { return static_cast<UINT>(infos.size()); }
  HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index >= infos.size()) return TYPE_E_ELEMENTNOTFOUND;
    infos[index]->AddRef();
    *info = infos[index].get();
    return S_OK;
  }
  HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override {
    if (!kind) return E_POINTER;
    if (index >= infos.size()) return TYPE_E_ELEMENTNOTFOUND;
    *kind = description.types[index].kind;
    return S_OK;
  }
  HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    for (UINT i = 0; i < infos.size(); ++i) {
      if (description.types[i].guid == guid) return GetTypeInfo(i, info);
    }
    return TYPE_E_ELEMENTNOTFOUND;
  }
  HRESULT GetLibAttr(TLIBATTR** attr) override {
    if (!attr) return E_POINTER;
    *attr = new (std::nothrow)
        TLIBATTR{description.libid, 0, description.major, description.minor, 0};
    return *attr ? S_OK : E_OUTOFMEMORY;
  }
  void ReleaseTLibAttr(TLIBATTR* attr) override { delete attr; }
  HRESULT GetDocumentation(int index, BSTR* name, BSTR* doc, DWORD* helpContext,
                           BSTR* helpFile) override {
    if (index == -1) {
      if (helpContext) *helpContext = 0;
      if (helpFile) *helpFile = nullptr;
      SetText(name, description.name);
      SetText(doc, description.doc);
      return S_OK;
    }
    if (index < 0 || static_cast<std::size_t>(index) >= infos.size()) {
      return TYPE_E_ELEMENTNOTFOUND;
    }
    return infos[index]->GetDocumentation(MEMBERID_NIL, name, doc, helpContext, helpFile);
  }

  LibraryDescription description;
  std::vector<std::unique_ptr<TypeInfo>> infos;
};

HRESULT TypeInfo::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_ITypeInfo) return E_NOINTERFACE;
  AddRef();
  *object = static_cast<ITypeInfo*>(this);
  return S_OK;
}
ULONG TypeInfo::AddRef() { return library_->AddRef(); }
ULONG TypeInfo::Release() { return library_->Release(); }

HRESULT TypeInfo::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  if (!lib) return E_POINTER;
  library_->AddRef();
  *lib = library_;
  if (index) *index = index_;
  return S_OK;
}

struct LibraryFacts {
  std::string libid, version, doc;
  std::vector<const TypeDescription*> own;  // interfaces of its own
};

bool FactsOf(ITypeLib* lib, LibraryFacts* facts) {
  auto* library = dynamic_cast<Library*>(lib);
  if (!library) return false;
  const LibraryDescription& d = library->description;
  facts->libid = GuidToString(d.libid);
  char version[32];
  std::snprintf(version, sizeof version, "%u.%u", static_cast<unsigned>(d.major),
                static_cast<unsigned>(d.minor));
  facts->version = version;
  facts->doc = win::Utf16ToUtf8(d.doc);
  for (const TypeDescription& t : d.types) {
    if (!t.imported && (t.kind == TKIND_DISPATCH || t.kind == TKIND_INTERFACE)) {
      facts->own.push_back(&t);
    }
  }
  return true;
}

}  // namespace

HRESULT CreateTypeLib(LibraryDescription description, ITypeLib** lib) {
  if (!lib) return E_POINTER;
  *lib = new (std::nothrow) Library(std::move(description));
  return *lib ? S_OK : E_OUTOFMEMORY;
}

std::vector<RegistryValue> TypeLibRegistryValues(ITypeLib* lib, const std::string& path,
                                                 const std::string& helpDir) {
  LibraryFacts facts;
  if (!FactsOf(lib, &facts)) return {};
  const std::string key = "TypeLib\\" + facts.libid + "\\" + facts.version;
  std::vector<RegistryValue> values = {
      {key, "", facts.doc},
      {key + "\\0\\win32", "", path},
      {key + "\\FLAGS", "", "0"},
      {key + "\\HELPDIR", "", helpDir},
  };
  for (const TypeDescription* t : facts.own) {
    const std::string item = "Interface\\" + GuidToString(t->guid);
    values.push_back({item, "", win::Utf16ToUtf8(t->name)});
    values.push_back({item + "\\ProxyStubClsid", "", kDispatchProxy});
    values.push_back({item + "\\ProxyStubClsid32", "", kDispatchProxy});
    values.push_back({item + "\\TypeLib", "", facts.libid});
    values.push_back({item + "\\TypeLib", "Version", facts.version});
  }
  return values;
}

std::vector<std::string> TypeLibRegistryKeys(ITypeLib* lib) {
  LibraryFacts facts;
  if (!FactsOf(lib, &facts)) return {};
  std::vector<std::string> keys = {"TypeLib\\" + facts.libid + "\\" + facts.version};
  for (const TypeDescription* t : facts.own) keys.push_back("Interface\\" + GuidToString(t->guid));
  return keys;
}

}  // namespace com
