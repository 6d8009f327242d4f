#include "addin/ol_quorvane_impl.h"

#include <gtest/gtest.h>

#include "addin/com_server.h"
#include "addin/exports.h"
#include "addin/ol_quorvane_ids.h"
#include "platform/com/connection_point.h"
#include "platform/com/type_info.h"

namespace {

using com::ComPtr;

// Stands in for the host's application object: answers Outlook's
// application interface unless told not to.
class FakeApplication : public com::ComObject<IDispatch> {
 public:
  explicit FakeApplication(bool isOutlook) : isOutlook_(isOutlook) {}
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 protected:
  void* QueryExtra(REFIID iid) override {
    return isOutlook_ && iid == kOutlookApplicationIid ? static_cast<IDispatch*>(this) : nullptr;
  }

 private:
  bool isOutlook_;
};

// An outer object that aggregates the add-in object.
class Outer : public com::ComObject<IDispatch> {
 public:
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  ComPtr<IUnknown> inner;
  ULONG Refs() {
    ULONG n = AddRef();
    Release();
    return n - 1;
  }

 protected:
  void* QueryExtra(REFIID iid) override {
    if (iid == IID__IDTExtensibility2 || iid == IID_IConnectionPointContainer) {
      void* p = nullptr;
      if (inner && SUCCEEDED(inner->QueryInterface(iid, &p))) {
        // QueryInterface adds its own reference; the one the inner gave back
        // sits on this object, as aggregation wants.
        static_cast<IUnknown*>(p)->Release();
        return p;
      }
    }
    return nullptr;
  }
};

ULONG RefsOf(IUnknown* p) {
  ULONG n = p->AddRef();
  p->Release();
  return n - 1;
}

class AddinTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DllCanUnloadNow(), S_OK); }
  void TearDown() override { EXPECT_EQ(DllCanUnloadNow(), S_OK); }

  ComPtr<IClassFactory> Factory() {
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(DllGetClassObject(CLSID_OLQuorVane, IID_IClassFactory, factory.PutVoid()), S_OK);
    return factory;
  }
  ComPtr<_IDTExtensibility2> NewAddin() {
    ComPtr<_IDTExtensibility2> addin;
    EXPECT_EQ(Factory()->CreateInstance(nullptr, IID__IDTExtensibility2, addin.PutVoid()), S_OK);
    return addin;
  }
  static TOLQuorVaneImpl* Impl(_IDTExtensibility2* p) { return static_cast<TOLQuorVaneImpl*>(p); }
};

TEST_F(AddinTest, ClassObjectOnlyForTheAddinsClass) {
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(DllGetClassObject(CLSID_OLQuorVane, IID_IUnknown, unknown.PutVoid()), S_OK);
  EXPECT_TRUE(unknown.As<IClassFactory>());
  unknown.Reset();

  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(LIBID_OLQuorVaneLib, IID_IClassFactory, &object),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  object = reinterpret_cast<void*>(1);
  EXPECT_EQ(DllGetClassObject(CLSID_OLQuorVane, IID_IDispatch, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(DllGetClassObject(CLSID_OLQuorVane, IID_IClassFactory, nullptr), E_POINTER);
}

TEST_F(AddinTest, LibraryStaysLockedWhileAnythingIsHeld) {
  ComPtr<IClassFactory> factory = Factory();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  ComPtr<_IDTExtensibility2> addin;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID__IDTExtensibility2, addin.PutVoid()), S_OK);
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  factory.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // the object and the lock

  ComPtr<IConnectionPointContainer> container = addin.As<IConnectionPointContainer>();
  EXPECT_EQ(RefsOf(addin.Get()), 2u);
  addin.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  container.Reset();  // the last reference to the object
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);  // still the lock

  factory = Factory();
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);  // no lock left to undo
  factory.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(AddinTest, QueryInterfaceAnswersTheComMapAndKeepsOneIdentity) {
  ComPtr<_IDTExtensibility2> addin = NewAddin();
  ComPtr<IUnknown> identity = addin.As<IUnknown>();
  ASSERT_TRUE(identity);
  const IID answered[] = {IID_IUnknown, IID_IDispatch, IID__IDTExtensibility2,
                          IID_IConnectionPointContainer};
  for (const IID& iid : answered) {
    ComPtr<IUnknown> p;
    ASSERT_EQ(addin->QueryInterface(iid, p.PutVoid()), S_OK) << com::GuidToString(iid);
    EXPECT_EQ(p.As<IUnknown>().Get(), identity.Get()) << com::GuidToString(iid);
  }
  const IID refused[] = {IID_IClassFactory, IID_IConnectionPoint, DIID_IOLQuorVaneEvents,
                         kOutlookApplicationIid, CLSID_OLQuorVane};
  for (const IID& iid : refused) {
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(addin->QueryInterface(iid, &p), E_NOINTERFACE) << com::GuidToString(iid);
    EXPECT_EQ(p, nullptr);
  }
  EXPECT_EQ(addin->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST_F(AddinTest, AggregatedObjectCountsOnItsOuterObject) {
  ComPtr<IClassFactory> factory = Factory();
  auto outer = ComPtr<Outer>::Adopt(new Outer);
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(factory->CreateInstance(outer->Unknown(), IID__IDTExtensibility2, &p),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(p, nullptr);
  ASSERT_EQ(factory->CreateInstance(outer->Unknown(), IID_IUnknown, outer->inner.PutVoid()), S_OK);
  factory.Reset();

  // Interfaces got through the inner object count on the outer one and
  // answer for it.
  ComPtr<_IDTExtensibility2> addin = outer->inner.As<_IDTExtensibility2>();
  ASSERT_TRUE(addin);
  EXPECT_EQ(outer->Refs(), 2u);
  EXPECT_EQ(addin.As<IUnknown>().Get(), outer->Unknown());
  EXPECT_TRUE(addin.As<IDispatch>());  // the outer's own
  ComPtr<IConnectionPointContainer> container = addin.As<IConnectionPointContainer>();
  ASSERT_TRUE(container);
  addin.Reset();
  container.Reset();
  EXPECT_EQ(outer->Refs(), 1u);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  outer->inner.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST_F(AddinTest, EventInterfaceTakesAtMostFiveListeners) {
  ComPtr<_IDTExtensibility2> addin = NewAddin();
  auto sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_IOLQuorVaneEvents));
  DWORD cookies[6] = {};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(com::AdviseSink(addin.Get(), DIID_IOLQuorVaneEvents, sink->Unknown(), &cookies[i]),
              S_OK);
  }
  EXPECT_EQ(com::AdviseSink(addin.Get(), DIID_IOLQuorVaneEvents, sink->Unknown(), &cookies[5]),
            CONNECT_E_ADVISELIMIT);
  ComPtr<IConnectionPoint> other;
  EXPECT_EQ(addin.As<IConnectionPointContainer>()->FindConnectionPoint(
                DIID__CommandBarButtonEvents, other.Put()),
            CONNECT_E_NOCONNECTION);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(com::UnadviseSink(addin.Get(), DIID_IOLQuorVaneEvents, cookies[i]), S_OK);
  }
  EXPECT_EQ(RefsOf(sink->Unknown()), 1u);
}

TEST_F(AddinTest, HostWithoutOutlooksApplicationLeavesTheAddinInactive) {
  ComPtr<_IDTExtensibility2> addin = NewAddin();
  auto notOutlook = ComPtr<FakeApplication>::Adopt(new FakeApplication(false));
  EXPECT_EQ(addin->OnConnection(notOutlook.Get(), kConnectAfterStartup, nullptr, nullptr), S_OK);
  EXPECT_FALSE(Impl(addin.Get())->Connected());
  EXPECT_EQ(Impl(addin.Get())->Application(), nullptr);
  EXPECT_EQ(addin->OnConnection(nullptr, kConnectAfterStartup, nullptr, nullptr), S_OK);
  EXPECT_FALSE(Impl(addin.Get())->Connected());
  EXPECT_EQ(RefsOf(notOutlook.Get()), 1u);
}

TEST_F(AddinTest, LateBoundCallsReachTheFiveMethods) {
  ComPtr<_IDTExtensibility2> addin = NewAddin();
  ComPtr<IDispatch> dispatch = addin.As<IDispatch>();
  UINT infos = 7;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&infos), S_OK);
  EXPECT_EQ(infos, 1u);

  struct Name {
    const char16_t* name;
    DISPID id;
  };
  const Name names[] = {{u"OnConnection", 1},      {u"ondisconnection", 2},
                        {u"OnAddInsUpdate", 3},    {u"ONSTARTUPCOMPLETE", 4},
                        {u"OnBeginShutdown", 5},   {u"OnConnect", DISPID_UNKNOWN},
                        {u"OnConnectionX", DISPID_UNKNOWN}};
  for (const auto& n : names) {
    DISPID id = 0;
    LPOLESTR text = const_cast<LPOLESTR>(n.name);
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_USER_DEFAULT, &id);
    EXPECT_EQ(hr, n.id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK);
    EXPECT_EQ(id, n.id);
  }

  auto app = ComPtr<FakeApplication>::Adopt(new FakeApplication(true));
  // Last argument first: custom, AddInInst, ConnectMode, Application.
  VARIANT args[4] = {com::VariantEmpty(), com::VariantEmpty(), com::VariantI4(kConnectAfterStartup),
                     com::VariantDispatch(app.Get())};
  DISPPARAMS params{args, nullptr, 4, 0};
  EXPECT_EQ(dispatch->Invoke(kDispidOnConnection, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                             nullptr, nullptr),
            S_OK);
  VariantClear(&args[3]);

  DISPPARAMS few{args, nullptr, 2, 0};
  EXPECT_EQ(dispatch->Invoke(kDispidOnConnection, IID_NULL, 0, DISPATCH_METHOD, &few, nullptr,
                             nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  VARIANT wrong[2] = {com::VariantEmpty(), com::VariantBstr(u"1")};
  DISPPARAMS mismatched{wrong, nullptr, 2, 0};
  UINT argError = 99;
  EXPECT_EQ(dispatch->Invoke(kDispidOnDisconnection, IID_NULL, 0, DISPATCH_METHOD, &mismatched,
                             nullptr, nullptr, &argError),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 1u);
  VariantClear(&wrong[1]);

  VARIANT one[1] = {com::VariantEmpty()};
  DISPPARAMS single{one, nullptr, 1, 0};
  EXCEPINFO info{};
  EXPECT_EQ(dispatch->Invoke(kDispidOnBeginShutdown, IID_NULL, 0, DISPATCH_METHOD, &single,
                             nullptr, &info, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(info.scode, E_NOTIMPL);
  EXPECT_EQ(dispatch->Invoke(42, IID_NULL, 0, DISPATCH_METHOD, &single, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);

  VARIANT remove[2] = {com::VariantEmpty(), com::VariantI4(kDisconnectUserClosed)};
  DISPPARAMS disconnect{remove, nullptr, 2, 0};
  EXPECT_EQ(dispatch->Invoke(kDispidOnDisconnection, IID_NULL, 0, DISPATCH_METHOD, &disconnect,
                             nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_FALSE(Impl(addin.Get())->Connected());
}

std::string Text(BSTR b) {
  std::string text = com::Utf8FromBstr(b);
  SysFreeString(b);
  return text;
}

TEST_F(AddinTest, IDispatchAnswersFromTheTypeInformationOfTheAddinContract) {
  ComPtr<_IDTExtensibility2> addin = NewAddin();
  ComPtr<IDispatch> dispatch = addin.As<IDispatch>();
  UINT infos = 7;
  ASSERT_EQ(dispatch->GetTypeInfoCount(&infos), S_OK);
  EXPECT_EQ(infos, 1u);
  ComPtr<ITypeInfo> none;
  EXPECT_EQ(dispatch->GetTypeInfo(1, LOCALE_USER_DEFAULT, none.Put()), DISP_E_BADINDEX);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
  ASSERT_TRUE(info);

  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, IID__IDTExtensibility2);
  EXPECT_EQ(attr->cFuncs, 5);
  info->ReleaseTypeAttr(attr);
  struct Method {
    const char* name;
    DISPID id;
    std::vector<std::string> params;
  };
  const Method methods[] = {
      {"OnConnection", kDispidOnConnection, {"Application", "ConnectMode", "AddInInst", "custom"}},
      {"OnDisconnection", kDispidOnDisconnection, {"RemoveMode", "custom"}},
      {"OnAddInsUpdate", kDispidOnAddInsUpdate, {"custom"}},
      {"OnStartupComplete", kDispidOnStartupComplete, {"custom"}},
      {"OnBeginShutdown", kDispidOnBeginShutdown, {"custom"}},
  };
  for (UINT i = 0; i < std::size(methods); ++i) {
    const Method& m = methods[i];
    FUNCDESC* f = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
    EXPECT_EQ(f->memid, m.id) << m.name;
    EXPECT_EQ(f->cParams, static_cast<SHORT>(m.params.size())) << m.name;
    info->ReleaseFuncDesc(f);
    BSTR names[8] = {};
    UINT count = 0;
    ASSERT_EQ(info->GetNames(m.id, names, 8, &count), S_OK);
    std::vector<std::string> got;
    for (UINT n = 0; n < count; ++n) got.push_back(Text(names[n]));
    std::vector<std::string> expected = {m.name};
    expected.insert(expected.end(), m.params.begin(), m.params.end());
    EXPECT_EQ(got, expected);
    // The object's own name look-up is the type information's.
    std::u16string wide = win::Utf8ToUtf16(m.name);
    LPOLESTR name = wide.data();
    DISPID viaObject = 0, viaInfo = 0;
    EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &viaObject), S_OK);
    EXPECT_EQ(info->GetIDsOfNames(&name, 1, &viaInfo), S_OK);
    EXPECT_EQ(viaObject, m.id);
    EXPECT_EQ(viaInfo, m.id);
  }

  // A call through the type information reaches the object.
  VARIANT one[1] = {com::VariantEmpty()};
  DISPPARAMS single{one, nullptr, 1, 0};
  EXCEPINFO exception{};
  EXPECT_EQ(info->Invoke(static_cast<_IDTExtensibility2*>(addin.Get()), kDispidOnBeginShutdown,
                         DISPATCH_METHOD, &single, nullptr, &exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_NOTIMPL);
  EXPECT_EQ(info->Invoke(static_cast<_IDTExtensibility2*>(addin.Get()), kDispidOnAddInsUpdate,
                         DISPATCH_METHOD, &single, nullptr, nullptr, nullptr),
            S_OK);

}

TEST_F(AddinTest, TheTypeLibraryHoldsTheContractTheClassAndItsEvents) {
  ComPtr<_IDTExtensibility2> addin = NewAddin();
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(addin->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
  ComPtr<ITypeLib> lib;
  UINT index = 99;
  ASSERT_EQ(info->GetContainingTypeLib(lib.Put(), &index), S_OK);
  TLIBATTR* libAttr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&libAttr), S_OK);
  EXPECT_EQ(libAttr->guid, LIBID_OLQuorVaneLib);
  EXPECT_EQ(libAttr->wMajorVerNum, 1);
  EXPECT_EQ(libAttr->wMinorVerNum, 0);
  lib->ReleaseTLibAttr(libAttr);
  BSTR doc = nullptr;
  ASSERT_EQ(lib->GetDocumentation(-1, nullptr, &doc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Text(doc), "OLQuorVane Library");
  struct Type {
    GUID guid;
    TYPEKIND kind;
    const char* doc;
  };
  for (const Type& t : {Type{CLSID_OLQuorVane, TKIND_COCLASS, "OLQuorVane Class"},
                        Type{DIID_IOLQuorVaneEvents, TKIND_DISPATCH,
                             "Events interface for OLQuorVane Object"}}) {
    ComPtr<ITypeInfo> type;
    ASSERT_EQ(lib->GetTypeInfoOfGuid(t.guid, type.Put()), S_OK) << t.doc;
    TYPEATTR* a = nullptr;
    ASSERT_EQ(type->GetTypeAttr(&a), S_OK);
    EXPECT_EQ(a->typekind, t.kind) << t.doc;
    EXPECT_EQ(a->cFuncs, 0) << t.doc;
    type->ReleaseTypeAttr(a);
    ASSERT_EQ(type->GetDocumentation(MEMBERID_NIL, nullptr, &doc, nullptr, nullptr), S_OK);
    EXPECT_EQ(Text(doc), t.doc);
  }
}

TEST_F(AddinTest, TheContainerEnumeratesItsOneConnectionPoint) {
  ComPtr<_IDTExtensibility2> addin = NewAddin();
  ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(addin.As<IConnectionPointContainer>()->EnumConnectionPoints(points.Put()), S_OK);
  IConnectionPoint* got[2] = {};
  ULONG fetched = 0;
  EXPECT_EQ(points->Next(2, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 1u);
  IID iid{};
  EXPECT_EQ(got[0]->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, DIID_IOLQuorVaneEvents);
  // It is the point FindConnectionPoint gives.
  ComPtr<IConnectionPoint> found;
  ASSERT_EQ(addin.As<IConnectionPointContainer>()->FindConnectionPoint(DIID_IOLQuorVaneEvents,
                                                                      found.Put()),
            S_OK);
  EXPECT_EQ(found.Get(), got[0]);
  got[0]->Release();
  points.Reset();
  found.Reset();
  addin.Reset();
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

}  // namespace

