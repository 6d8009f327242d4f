#include "host/probe_addin.h"

#include <atomic>
#include <string>

#include "host/registry_text.h"
#include "platform/com/connection_point.h"
#include "platform/office/command_bars.h"
#include "platform/office/extensibility.h"
#include "platform/office/module.h"
#include "platform/outlook/outlook.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"

namespace host::probe {
namespace {

std::atomic<long> g_locks{0};

void Note(const std::string& event) {
  std::string notes = ReadString(HKEY_CURRENT_USER, kNotesKey, kNotesValue).value_or("");
  notes += event + (win::IsUiThread() ? "@ui;" : "@other;");
  WriteString(HKEY_CURRENT_USER, kNotesKey, kNotesValue, notes);
}

// One advised sink with what it needs to unadvise.
struct Advice {
  com::ComPtr<IUnknown> source;
  IID iid{};
  DWORD cookie = 0;
};

class Probe final : public com::ComObject<_IDTExtensibility2> {
 public:
  Probe() { ++g_locks; }

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (count) *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  HRESULT OnConnection(IDispatch* application, AddInConnectMode mode, IDispatch*,
                       SAFEARRAY**) override {
    Note("OnConnection" + std::to_string(static_cast<int>(mode)));
    if (application) application->QueryInterface(IID__Application, app_.PutVoid());
    return S_OK;
  }
  HRESULT OnDisconnection(AddInDisconnectMode mode, SAFEARRAY**) override {
    Note("OnDisconnection" + std::to_string(static_cast<int>(mode)));
    for (Advice& a : advices_) com::UnadviseSink(a.source.Get(), a.iid, a.cookie);
    advices_.clear();
    if (button_) button_->Delete(com::VariantMissing());
    button_.Reset();
    app_.Reset();
    return S_OK;
  }
  HRESULT OnAddInsUpdate(SAFEARRAY**) override { return S_OK; }
  HRESULT OnStartupComplete(SAFEARRAY**) override {
    Note("OnStartupComplete");
    if (!app_) return S_OK;
    com::ComPtr<_Explorer> explorer;
    app_->ActiveExplorer(explorer.Put());
    if (!explorer) return S_OK;
    Listen(explorer.Get(), DIID_ExplorerEvents_10, DISPID_BeforeItemPaste, "BeforeItemPaste");
    Listen(explorer.Get(), DIID_ExplorerEvents_10, DISPID_ExplorerClose, "Close");

    com::ComPtr<_NameSpace> ns;
    BSTR mapi = com::BstrFromUtf8("MAPI");
    app_->GetNamespace(mapi, ns.Put());
    SysFreeString(mapi);
    com::ComPtr<MAPIFolder> deleted;
    if (ns) ns->GetDefaultFolder(olFolderDeletedItems, deleted.Put());
    com::ComPtr<_Items> items;
    if (deleted) deleted->get_Items(items.Put());
    if (items) Listen(items.Get(), DIID_ItemsEvents, DISPID_ItemAdd, "ItemAdd");

    com::ComPtr<IDispatch> barsDispatch;
    explorer->get_CommandBars(barsDispatch.Put());
    com::ComPtr<_CommandBars> bars = barsDispatch.As<_CommandBars>();
    if (!bars) return S_OK;
    Listen(bars.Get(), DIID__CommandBarsEvents, kDispidOnUpdate, "OnUpdate");
    com::ComPtr<CommandBar> standard;
    VARIANT name = com::VariantBstr(u"Standard");
    bars->get_Item(name, standard.Put());
    VariantClear(&name);
    com::ComPtr<CommandBarControls> controls;
    if (standard) standard->get_Controls(controls.Put());
    com::ComPtr<CommandBarControl> control;
    if (controls) {
      controls->Add(com::VariantI4(msoControlButton), com::VariantMissing(), com::VariantMissing(),
                    com::VariantMissing(), com::VariantBool(true), control.Put());
    }
    button_ = control.As<_CommandBarButton>();
    if (button_) {
      BSTR caption = SysAllocString(kButtonCaption);
      button_->put_Caption(caption);
      SysFreeString(caption);
      Listen(button_.Get(), DIID__CommandBarButtonEvents, kDispidClick, "Click");
    }
    return S_OK;
  }
  HRESULT OnBeginShutdown(SAFEARRAY**) override {
    Note("OnBeginShutdown");
    return S_OK;
  }

 private:
  ~Probe() override { --g_locks; }

  void Listen(IUnknown* source, const IID& iid, DISPID id, std::string name) {
    com::ComPtr<com::DispatchSink> sink = com::ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(iid));
    sink->On(id, [name](DISPPARAMS*, VARIANT*) {
      Note(name);
      return S_OK;
    });
    Advice a;
    a.source = com::ComPtr<IUnknown>(source);
    a.iid = iid;
    if (SUCCEEDED(com::AdviseSink(source, iid, sink->Unknown(), &a.cookie))) {
      advices_.push_back(std::move(a));
    } else {
      Note("AdviseFailed:" + name);
    }
  }

  com::ComPtr<_Application> app_;
  com::ComPtr<_CommandBarButton> button_;
  std::vector<Advice> advices_;
};

class Factory final : public com::ComObject<IClassFactory> {
 public:
  Factory() { ++g_locks; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Probe* probe = new Probe;
    HRESULT hr = probe->QueryInterface(iid, object);
    probe->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }

 private:
  ~Factory() override { --g_locks; }
};

std::string ClassKey() { return "CLSID\\" + com::GuidToString(kClsid); }

}  // namespace
}  // namespace host::probe

using namespace host::probe;

QV_EXPORT HRESULT DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != kClsid) return CLASS_E_CLASSNOTAVAILABLE;
  Factory* factory = new Factory;
  HRESULT hr = factory->QueryInterface(iid, object);
  factory->Release();
  return hr;
}

QV_EXPORT HRESULT DllRegisterServer() {
  const std::string path = office::ModulePathOf(reinterpret_cast<const void*>(&DllRegisterServer));
  bool ok = host::WriteString(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", "", path) &&
            host::WriteString(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32",
                              "ThreadingModel", "Apartment") &&
            host::WriteString(HKEY_CLASSES_ROOT, std::string(kProgId) + "\\CLSID", "",
                              com::GuidToString(kClsid));
  return ok ? S_OK : E_FAIL;
}

QV_EXPORT HRESULT DllUnregisterServer() {
  RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey().c_str());
  RegDeleteKeyA(HKEY_CLASSES_ROOT, ClassKey().c_str());
  RegDeleteTreeA(HKEY_CLASSES_ROOT, kProgId);
  RegDeleteKeyA(HKEY_CLASSES_ROOT, kProgId);
  return S_OK;
}
