#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/com/type_info.h"

namespace {

struct IEventsForTest : IDispatch {
  static constexpr IID kIid = com::Guid("{11111111-2222-3333-4444-555555555555}");
  using Base = IDispatch;
};

struct IOtherForTest : IUnknown {
  static constexpr IID kIid = com::Guid("66666666-7777-8888-9999-AAAAAAAAAAAA");
  using Base = IUnknown;
  virtual int Value() = 0;
};

int g_destroyed = 0;

class Counted : public com::ComObject<IOtherForTest> {
 public:
  int Value() override { return 7; }

 protected:
  ~Counted() override { ++g_destroyed; }
};

// A source object with one connection point, limited to two sinks.
class Source : public com::ComObject<IConnectionPointContainer> {
 public:
  Source() : points_(this) {
    events_ = &points_.Add(IEventsForTest::kIid, 2);
    points_.Add(IOtherForTest::kIid);
  }
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** e) override { return points_.Enum(e); }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** p) override {
    return points_.Find(iid, p);
  }
  com::ConnectionPoint& Events() { return *events_; }

 private:
  com::ConnectionPoints points_;
  com::ConnectionPoint* events_;
};

TEST(GuidTest, TextRoundTripAndCompare) {
  constexpr GUID g = com::Guid("00063001-0000-0000-C000-000000000046");
  EXPECT_EQ(g.Data1, 0x00063001u);
  EXPECT_EQ(g.Data4[0], 0xC0);
  EXPECT_EQ(com::GuidToString(g), "{00063001-0000-0000-C000-000000000046}");
  GUID back{};
  ASSERT_TRUE(com::GuidFromString("{00063001-0000-0000-c000-000000000046}", &back));
  EXPECT_EQ(back, g);
  EXPECT_FALSE(g == IID_IUnknown);
  EXPECT_TRUE(IID_IUnknown < g);
  for (const char* bad :
       {"", "{00063001-0000-0000-C000-00000000004}", "00063001x0000-0000-C000-000000000046",
        "0006300G-0000-0000-C000-000000000046"}) {
    EXPECT_FALSE(com::GuidFromString(bad, &back)) << bad;
  }
}

TEST(ComObjectTest, ReferenceCountingAndQueryInterface) {
  g_destroyed = 0;
  auto* obj = new Counted;
  IUnknown* unk = nullptr;
  ASSERT_EQ(obj->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  EXPECT_EQ(unk, obj->Unknown());
  IOtherForTest* other = nullptr;
  ASSERT_EQ(unk->QueryInterface(IOtherForTest::kIid, reinterpret_cast<void**>(&other)), S_OK);
  EXPECT_EQ(other->Value(), 7);
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(obj->QueryInterface(IID_IDispatch, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(obj->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  EXPECT_EQ(other->Release(), 2u);
  EXPECT_EQ(unk->Release(), 1u);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

class Multi : public com::ComObject<IEventsForTest, IOtherForTest> {
 public:
  int Value() override { return 9; }
  HRESULT GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return S_OK;
  }
};

TEST(ComObjectTest, SeveralInterfacesShareOneIdentity) {
  auto* obj = new Multi;
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  ASSERT_EQ(obj->QueryInterface(IEventsForTest::kIid, &a), S_OK);
  ASSERT_EQ(obj->QueryInterface(IID_IDispatch, &b), S_OK);  // a base of the first interface
  ASSERT_EQ(obj->QueryInterface(IOtherForTest::kIid, &c), S_OK);
  EXPECT_EQ(static_cast<IOtherForTest*>(c)->Value(), 9);
  ASSERT_EQ(static_cast<IOtherForTest*>(c)->QueryInterface(IID_IUnknown, &d), S_OK);
  EXPECT_EQ(d, obj->Unknown());  // one IUnknown whichever interface is asked
  for (int i = 0; i < 4; ++i) obj->Release();
  EXPECT_EQ(obj->Release(), 0u);
}

TEST(ComObjectTest, CountsFromManyThreads) {
  g_destroyed = 0;
  auto* obj = new Counted;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([obj] {
      for (int i = 0; i < 1000; ++i) {
        obj->AddRef();
        obj->Release();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(obj->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);
}

TEST(ComPtrTest, HoldsAndReleases) {
  g_destroyed = 0;
  {
    auto p = com::ComPtr<IOtherForTest>::Adopt(new Counted);
    com::ComPtr<IOtherForTest> copy = p;
    com::ComPtr<IUnknown> unk = p.As<IUnknown>();
    ASSERT_TRUE(unk);
    EXPECT_FALSE(p.As<IDispatch>());
  }
  EXPECT_EQ(g_destroyed, 1);
}

TEST(BstrTest, LengthPrefixAndTerminator) {
  long before = com::LiveBstrCount();
  BSTR b = SysAllocString(u"Hello");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(SysStringByteLen(b), 10u);
  EXPECT_EQ(b[5], u'\0');
  BSTR embedded = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(embedded), 3u);
  EXPECT_EQ(embedded[2], u'b');
  BSTR zeros = SysAllocStringLen(nullptr, 4);
  EXPECT_EQ(SysStringLen(zeros), 4u);
  EXPECT_EQ(zeros[3], 0);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_TRUE(SysReAllocString(&b, u"xy"));
  EXPECT_EQ(SysStringLen(b), 2u);
  BSTR utf = com::BstrFromUtf8(
      "Gr\xC3\xBC\xC3\x9F"
      "e");
  EXPECT_EQ(SysStringLen(utf), 5u);
  EXPECT_EQ(com::Utf8FromBstr(utf),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(com::LiveBstrCount(), before + 4);
  for (BSTR s : {b, embedded, zeros, utf}) SysFreeString(s);
  SysFreeString(nullptr);
  EXPECT_EQ(com::LiveBstrCount(), before);
}

// The owner frees what it holds when it goes and when its slot is handed out
// again, so an out-parameter filled twice leaks nothing.
TEST(BstrTest, OwnerFreesOnPutAndAtScopeEnd) {
  long before = com::LiveBstrCount();
  {
    com::Bstr empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.Utf8(), "");
    EXPECT_EQ(empty.Wide(), u"");
    com::Bstr wide(u"MAPI");
    com::Bstr utf8(std::string("Gr\xC3\xBC\xC3\x9F" "e"));
    EXPECT_EQ(wide.Wide(), u"MAPI");
    EXPECT_EQ(utf8.Wide(), u"Gr\u00fc\u00dfe");
    EXPECT_EQ(utf8.Utf8(), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(com::LiveBstrCount(), before + 2);
    com::Bstr out;
    *out.Put() = SysAllocString(u"first");
    *out.Put() = SysAllocString(u"second");  // the first is freed
    EXPECT_EQ(out.Wide(), u"second");
    EXPECT_EQ(com::LiveBstrCount(), before + 3);
  }
  EXPECT_EQ(com::LiveBstrCount(), before);
}

TEST(VariantTest, ClearFreesOwnedContentOnly) {
  g_destroyed = 0;
  long before = com::LiveBstrCount();
  VARIANT s = com::VariantBstr(u"text");
  VARIANT copy;
  VariantInit(&copy);
  ASSERT_EQ(VariantCopy(&copy, &s), S_OK);
  EXPECT_NE(copy.bstrVal, s.bstrVal);
  EXPECT_EQ(com::LiveBstrCount(), before + 2);
  VariantClear(&s);
  VariantClear(&copy);
  EXPECT_EQ(s.vt, VT_EMPTY);
  EXPECT_EQ(com::LiveBstrCount(), before);

  auto* obj = new Counted;
  VARIANT u = com::VariantUnknown(obj->Unknown());
  obj->Release();
  EXPECT_EQ(g_destroyed, 0);  // the variant's reference keeps it
  VariantClear(&u);
  EXPECT_EQ(g_destroyed, 1);

  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT byref = com::VariantByRefBool(&cancel);
  *byref.pboolVal = VARIANT_TRUE;
  VariantClear(&byref);
  EXPECT_EQ(cancel, VARIANT_TRUE);

  VARIANT missing = com::VariantMissing();
  EXPECT_TRUE(com::IsMissing(missing));
  EXPECT_FALSE(com::IsMissing(com::VariantI4(0)));
  EXPECT_EQ(com::VariantBool(true).boolVal, -1);
}

TEST(ConnectionPointTest, AdviseFireUnadvise) {
  auto* source = new Source;
  auto* sink = new com::DispatchSink(IEventsForTest::kIid);
  std::vector<LONG> seen;
  sink->On(5, [&](DISPPARAMS* p, VARIANT*) {
    EXPECT_EQ(p->cArgs, 2u);
    seen.push_back(com::DispatchSink::Arg(p, 0)->lVal);
    *com::DispatchSink::Arg(p, 1)->pboolVal = VARIANT_TRUE;
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(source->Unknown(), IEventsForTest::kIid, sink->Unknown(), &cookie),
            S_OK);
  EXPECT_EQ(cookie, 1u);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  EXPECT_EQ(source->Events().Fire(5, {com::VariantI4(42), com::VariantByRefBool(&cancel)}), 1);
  EXPECT_EQ(seen, std::vector<LONG>{42});
  EXPECT_EQ(cancel, VARIANT_TRUE);
  EXPECT_EQ(source->Events().Fire(99), 1);  // unknown id: the sink answers, nothing runs
  long before = com::LiveBstrCount();
  EXPECT_EQ(source->Events().Fire(6, {com::VariantBstr(u"owned by the call")}), 1);
  EXPECT_EQ(com::LiveBstrCount(), before);  // the list's text was freed after the event

  DWORD other = 0;
  IID unknownIid = com::Guid("12345678-0000-0000-0000-000000000000");
  EXPECT_EQ(com::AdviseSink(source->Unknown(), unknownIid, sink->Unknown(), &other),
            CONNECT_E_NOCONNECTION);

  EXPECT_EQ(com::UnadviseSink(source->Unknown(), IEventsForTest::kIid, cookie), S_OK);
  EXPECT_EQ(com::UnadviseSink(source->Unknown(), IEventsForTest::kIid, cookie),
            CONNECT_E_NOCONNECTION);
  EXPECT_EQ(source->Events().Fire(5, {com::VariantI4(1), com::VariantByRefBool(&cancel)}), 0);
  EXPECT_EQ(sink->Release(), 0u);
  EXPECT_EQ(source->Release(), 0u);
}

TEST(ConnectionPointTest, LimitCookiesAndUnadviseDuringFire) {
  auto* source = new Source;
  com::ConnectionPoint& cp = source->Events();
  std::vector<com::DispatchSink*> sinks;
  std::vector<DWORD> cookies(3);
  int calls = 0;
  for (int i = 0; i < 3; ++i) {
    auto* s = new com::DispatchSink(IEventsForTest::kIid);
    s->On(1, [&, i](DISPPARAMS*, VARIANT*) {
      ++calls;
      cp.Unadvise(cookies[i]);  // a sink may leave while the event runs
      return S_OK;
    });
    sinks.push_back(s);
  }
  ASSERT_EQ(cp.Advise(sinks[0]->Unknown(), &cookies[0]), S_OK);
  ASSERT_EQ(cp.Advise(sinks[1]->Unknown(), &cookies[1]), S_OK);
  EXPECT_EQ(cp.Advise(sinks[2]->Unknown(), &cookies[2]), CONNECT_E_ADVISELIMIT);
  EXPECT_EQ(cookies[2], 0u);
  EXPECT_NE(cookies[0], cookies[1]);
  EXPECT_EQ(cp.Fire(1), 2);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(cp.ConnectionCount(), 0u);
  ASSERT_EQ(cp.Advise(sinks[2]->Unknown(), &cookies[2]), S_OK);
  EXPECT_GT(cookies[2], cookies[1]);  // cookies are not reused

  IConnectionPointContainer* back = nullptr;
  ASSERT_EQ(cp.GetConnectionPointContainer(&back), S_OK);
  EXPECT_EQ(back, static_cast<IConnectionPointContainer*>(source));
  back->Release();
  for (auto* s : sinks) s->Release();
  // The source still holds sink 2; its teardown releases it.
  EXPECT_EQ(source->Release(), 0u);
}

TEST(ConnectionPointTest, SinkWithoutDispatchIsRefused) {
  auto* source = new Source;
  auto* plain = new Counted;
  DWORD cookie = 9;
  EXPECT_EQ(source->Events().Advise(plain->Unknown(), &cookie), CONNECT_E_CANNOTCONNECT);
  EXPECT_EQ(cookie, 0u);
  plain->Release();
  source->Release();
}

class Factory : public com::ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* obj = new Counted;
    HRESULT hr = obj->QueryInterface(iid, object);
    obj->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

TEST(ClassRegistryTest, CreateRegisteredClass) {
  constexpr CLSID clsid = com::Guid("ABCDEF01-0000-0000-0000-000000000001");
  void* out = nullptr;
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IOtherForTest::kIid, &out),
            REGDB_E_CLASSNOTREG);
  auto* f = new Factory;
  ASSERT_EQ(com::RegisterClassObject(clsid, f), S_OK);
  f->Release();
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IOtherForTest::kIid, &out),
            S_OK);
  EXPECT_EQ(static_cast<IOtherForTest*>(out)->Value(), 7);
  static_cast<IOtherForTest*>(out)->Release();
  EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &out),
            E_NOINTERFACE);
  EXPECT_EQ(com::RevokeClassObject(clsid), S_OK);
}

}  // namespace

namespace {

TEST(VariantToInt, TakesTheIntegerTypesDirectlyAndByReference) {
  SHORT s = 7;
  LONG l = -9;
  VARIANT byRefShort;
  VariantInit(&byRefShort);
  byRefShort.vt = VT_I2 | VT_BYREF;
  byRefShort.piVal = &s;
  VARIANT byRefLong;
  VariantInit(&byRefLong);
  byRefLong.vt = VT_I4 | VT_BYREF;
  byRefLong.plVal = &l;
  VARIANT i4 = com::VariantI4(42);
  VARIANT inner = com::VariantI4(5);
  VARIANT outer = com::VariantByRefVariant(&inner);
  struct Case {
    const VARIANT* v;
    bool ok;
    int value;
  } cases[] = {{&i4, true, 42}, {&byRefShort, true, 7}, {&byRefLong, true, -9}, {&outer, true, 5}};
  for (const Case& c : cases) {
    int n = 0;
    EXPECT_EQ(com::VariantToInt(*c.v, &n), c.ok);
    EXPECT_EQ(n, c.value);
  }
  VARIANT text = com::VariantBstr(u"12");
  VARIANT missing = com::VariantMissing();
  int n = 3;
  EXPECT_FALSE(com::VariantToInt(text, &n));
  EXPECT_FALSE(com::VariantToInt(missing, &n));
  EXPECT_EQ(n, 3);
  VariantClear(&text);
}

TEST(ConnectionPointTest, TheContainerEnumeratesItsPointsInOrder) {
  auto source = com::ComPtr<Source>::Adopt(new Source);
  com::ComPtr<IEnumConnectionPoints> points;
  ASSERT_EQ(source->EnumConnectionPoints(points.Put()), S_OK);
  source.Reset();  // the enumerator keeps the container

  IConnectionPoint* got[3] = {};
  ULONG fetched = 9;
  EXPECT_EQ(points->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  IID iid{};
  got[0]->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IEventsForTest::kIid);
  got[1]->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IOtherForTest::kIid);
  got[0]->Release();
  got[1]->Release();
  EXPECT_EQ(points->Next(1, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  EXPECT_EQ(points->Reset(), S_OK);
  EXPECT_EQ(points->Skip(1), S_OK);
  com::ComPtr<IEnumConnectionPoints> copy;
  ASSERT_EQ(points->Clone(copy.Put()), S_OK);
  EXPECT_EQ(points->Skip(2), S_FALSE);
  IConnectionPoint* second = nullptr;
  ASSERT_EQ(copy->Next(1, &second, nullptr), S_OK);  // the copy goes on from where it was made
  second->GetConnectionInterface(&iid);
  EXPECT_EQ(iid, IOtherForTest::kIid);
  second->Release();
}

// A small automation interface and its type information.
struct ICalcForTest : IDispatch {
  static constexpr IID kIid = com::Guid("0A0B0C0D-1111-2222-3333-444455556666");
  using Base = IDispatch;
  virtual HRESULT Add(LONG a, LONG b) = 0;
  virtual HRESULT Name(IDispatch* who, BSTR text) = 0;
};

class Calc : public com::DispatchObject<ICalcForTest> {
 public:
  HRESULT Add(LONG a, LONG b) override {
    sum = a + b;
    return sum < 0 ? E_INVALIDARG : S_OK;
  }
  HRESULT Name(IDispatch* who, BSTR text) override {
    sawObject = who != nullptr;
    named = com::Utf8FromBstr(text);
    return S_OK;
  }
  LONG sum = 0;
  bool sawObject = false;
  std::string named;
};

constexpr GUID kLibForTest = com::Guid("0A0B0C0D-9999-2222-3333-444455556666");
constexpr IID kEventsForTestLib = com::Guid("0A0B0C0D-8888-2222-3333-444455556666");

com::ComPtr<ITypeLib> CalcLibrary() {
  com::TypeDescription calc;
  calc.guid = ICalcForTest::kIid;
  calc.kind = TKIND_DISPATCH;
  calc.name = u"ICalc";
  calc.imported = true;
  calc.methods = {
      {u"Add", 7, {{u"a", VT_I4}, {u"b", VT_I4}},
       [](void* p, VARIANT* args) {
         return static_cast<ICalcForTest*>(p)->Add(args[0].lVal, args[1].lVal);
       }},
      {u"Name", 8, {{u"who", VT_DISPATCH}, {u"text", VT_BSTR}},
       [](void* p, VARIANT* args) {
         return static_cast<ICalcForTest*>(p)->Name(args[0].pdispVal, args[1].bstrVal);
       }},
  };
  com::TypeDescription events;
  events.guid = kEventsForTestLib;
  events.name = u"ICalcEvents";
  events.doc = u"Events of the calculator";
  com::LibraryDescription lib;
  lib.libid = kLibForTest;
  lib.major = 2;
  lib.minor = 1;
  lib.name = u"CalcLib";
  lib.doc = u"Calc Library";
  lib.types = {calc, events};
  com::ComPtr<ITypeLib> made;
  EXPECT_EQ(com::CreateTypeLib(lib, made.Put()), S_OK);
  return made;
}

TEST(TypeInfoTest, NamesIdsAndLateBoundCalls) {
  com::ComPtr<ITypeLib> lib = CalcLibrary();
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->GetTypeInfoCount(), 2u);
  com::ComPtr<ITypeInfo> info;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(ICalcForTest::kIid, info.Put()), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  EXPECT_EQ(attr->guid, ICalcForTest::kIid);
  EXPECT_EQ(attr->cFuncs, 2);
  info->ReleaseTypeAttr(attr);
  FUNCDESC* f = nullptr;
  ASSERT_EQ(info->GetFuncDesc(1, &f), S_OK);
  EXPECT_EQ(f->memid, 8);
  ASSERT_EQ(f->cParams, 2);
  EXPECT_EQ(f->lprgvtParams[0], VT_DISPATCH);
  info->ReleaseFuncDesc(f);
  EXPECT_EQ(info->GetFuncDesc(2, &f), TYPE_E_ELEMENTNOTFOUND);
  BSTR names[4] = {};
  UINT count = 0;
  ASSERT_EQ(info->GetNames(7, names, 4, &count), S_OK);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(com::Utf8FromBstr(names[0]), "Add");
  EXPECT_EQ(com::Utf8FromBstr(names[2]), "b");
  for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);

  // Names without regard to case; parameters by their positions.
  const OLECHAR* ask[] = {u"aDD", u"B", u"nope"};
  MEMBERID ids[3] = {};
  EXPECT_EQ(info->GetIDsOfNames(const_cast<LPOLESTR*>(ask), 2, ids), S_OK);
  EXPECT_EQ(ids[0], 7);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(info->GetIDsOfNames(const_cast<LPOLESTR*>(ask), 3, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[2], MEMBERID_NIL);
  EXPECT_EQ(info->GetIDsOfNames(const_cast<LPOLESTR*>(ask + 2), 1, ids), DISP_E_UNKNOWNNAME);

  auto calc = com::ComPtr<Calc>::Adopt(new Calc);
  ICalcForTest* instance = calc.Get();
  // Last argument first; a short is taken as an integer.
  VARIANT args[2] = {com::VariantI4(40), com::VariantI4(2)};
  args[1].vt = VT_I2;
  args[1].iVal = 2;
  DISPPARAMS params{args, nullptr, 2, 0};
  EXPECT_EQ(info->Invoke(instance, 7, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(calc->sum, 42);
  // A failed result comes back in the exception.
  args[0] = com::VariantI4(-50);
  EXCEPINFO exception{};
  EXPECT_EQ(info->Invoke(instance, 7, DISPATCH_METHOD, &params, nullptr, &exception, nullptr),
            DISP_E_EXCEPTION);
  EXPECT_EQ(exception.scode, E_INVALIDARG);

  VARIANT named[2] = {com::VariantBstr(u"Ann"), com::VariantUnknown(calc->Unknown())};
  DISPPARAMS nameParams{named, nullptr, 2, 0};
  EXPECT_EQ(info->Invoke(instance, 8, DISPATCH_METHOD, &nameParams, nullptr, nullptr, nullptr), S_OK);
  EXPECT_TRUE(calc->sawObject);
  EXPECT_EQ(calc->named, "Ann");
  // The text where the object belongs: the second argument from the end.
  std::swap(named[0], named[1]);
  UINT argError = 99;
  EXPECT_EQ(info->Invoke(instance, 8, DISPATCH_METHOD, &nameParams, nullptr, nullptr, &argError),
            DISP_E_TYPEMISMATCH);
  EXPECT_EQ(argError, 1u);
  VariantClear(&named[0]);
  VariantClear(&named[1]);

  DISPPARAMS one{args, nullptr, 1, 0};
  EXPECT_EQ(info->Invoke(instance, 7, DISPATCH_METHOD, &one, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(info->Invoke(instance, 9, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(com::LiveBstrCount(), 0);

  // Each type knows its library.
  com::ComPtr<ITypeLib> back;
  UINT index = 9;
  ASSERT_EQ(info->GetContainingTypeLib(back.Put(), &index), S_OK);
  EXPECT_EQ(back.Get(), lib.Get());
  EXPECT_EQ(index, 0u);
}

TEST(TypeInfoTest, RegistrationValuesComeFromTheLibrary) {
  com::ComPtr<ITypeLib> lib = CalcLibrary();
  const std::string libKey = "TypeLib\\{0A0B0C0D-9999-2222-3333-444455556666}\\2.1";
  const std::string events = "Interface\\{0A0B0C0D-8888-2222-3333-444455556666}";
  const std::string proxy = "{00020420-0000-0000-C000-000000000046}";
  std::vector<std::vector<std::string>> got;
  for (const auto& v : com::TypeLibRegistryValues(lib.Get(), "/opt/calc.so", "/opt/")) {
    got.push_back({v.key, v.name, v.data});
  }
  // The imported interface is not this library's to register.
  const std::vector<std::vector<std::string>> expected = {
      {libKey, "", "Calc Library"},
      {libKey + "\\0\\win32", "", "/opt/calc.so"},
      {libKey + "\\FLAGS", "", "0"},
      {libKey + "\\HELPDIR", "", "/opt/"},
      {events, "", "ICalcEvents"},
      {events + "\\ProxyStubClsid", "", proxy},
      {events + "\\ProxyStubClsid32", "", proxy},
      {events + "\\TypeLib", "", "{0A0B0C0D-9999-2222-3333-444455556666}"},
      {events + "\\TypeLib", "Version", "2.1"},
  };
  EXPECT_EQ(got, expected);
  EXPECT_EQ(com::TypeLibRegistryKeys(lib.Get()), (std::vector<std::string>{libKey, events}));
}

}  // namespace

