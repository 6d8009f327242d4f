#include "platform/com/connection_point.h"

#include <algorithm>

namespace com {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, const IID& eventIid,
                                 std::size_t maxConnections)
    : owner_(owner), iid_(eventIid), max_(maxConnections) {}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
    *object = static_cast<IConnectionPoint*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG ConnectionPoint::AddRef() { return owner_->AddRef(); }
ULONG ConnectionPoint::Release() { return owner_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  owner_->AddRef();
  *container = owner_;
  return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!sink) return E_POINTER;
  IDispatch* dispatch = nullptr;
  if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&dispatch))) &&
      FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (max_ == 0 || sinks_.size() < max_) {
      *cookie = nextCookie_++;
      sinks_.emplace(*cookie, dispatch);
      return S_OK;
    }
  }
  dispatch->Release();
  return CONNECT_E_ADVISELIMIT;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
  IDispatch* sink = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sinks_.find(cookie);
    if (it == sinks_.end()) return CONNECT_E_NOCONNECTION;
    sink = it->second;
    sinks_.erase(it);
  }
  sink->Release();
  return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

int ConnectionPoint::Fire(DISPID id, std::initializer_list<VARIANT> args) {
  std::vector<VARIANT> copy(args);
  int called = Fire(id, copy.data(), copy.size());
  for (VARIANT& v : copy) VariantClear(&v);
  return called;
}

int ConnectionPoint::Fire(DISPID id, VARIANT* args, std::size_t count) {
  std::vector<IDispatch*> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [cookie, sink] : sinks_) {
      sink->AddRef();
      targets.push_back(sink);
    }
  }
  // Invoke wants the last argument first; by-reference slots still reach the caller.
  std::vector<VARIANT> reversed(args, args + count);
  std::reverse(reversed.begin(), reversed.end());
  int called = 0;
  for (IDispatch* sink : targets) {
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), 0};
    VARIANT result;
    VariantInit(&result);
    sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                 nullptr);
    VariantClear(&result);
    sink->Release();
    ++called;
  }
  return called;
}

std::size_t ConnectionPoint::ConnectionCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinks_.size();
}

void ConnectionPoint::UnadviseAll() {
  std::map<DWORD, IDispatch*> doomed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    doomed.swap(sinks_);
  }
  for (auto& [cookie, sink] : doomed) sink->Release();
}

ConnectionPoint& ConnectionPoints::Add(const IID& eventIid, std::size_t maxConnections) {
  points_.push_back(std::make_unique<ConnectionPoint>(owner_, eventIid, maxConnections));
  return *points_.back();
}

ConnectionPoint* ConnectionPoints::Get(REFIID iid) const {
  for (const auto& p : points_) {
    if (p->EventIid() == iid) return p.get();
  }
  return nullptr;
}

HRESULT ConnectionPoints::Find(REFIID iid, IConnectionPoint** point) const {
  if (!point) return E_POINTER;
  *point = nullptr;
  ConnectionPoint* p = Get(iid);
  if (!p) return CONNECT_E_NOCONNECTION;
  p->AddRef();
  *point = p;
  return S_OK;
}

namespace {

class PointEnumerator : public ComObject<IEnumConnectionPoints> {
 public:
  PointEnumerator(IConnectionPointContainer* owner, std::vector<IConnectionPoint*> points,
                  std::size_t next)
      : owner_(owner), points_(std::move(points)), next_(next) {}

  HRESULT Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!points || (count > 1 && !fetched)) return E_POINTER;
    ULONG n = 0;
    for (; n < count && next_ < points_.size(); ++n, ++next_) {
      points[n] = points_[next_];
      points[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    const std::size_t left = points_.size() - next_;
    next_ += std::min<std::size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumConnectionPoints** copy) override {
    if (!copy) return E_POINTER;
    *copy = new PointEnumerator(owner_.Get(), points_, next_);
    return S_OK;
  }

 private:
  ComPtr<IConnectionPointContainer> owner_;  // keeps the points alive
  std::vector<IConnectionPoint*> points_;
  std::size_t next_;
};

}  // namespace

HRESULT ConnectionPoints::Enum(IEnumConnectionPoints** points) const {
  if (!points) return E_POINTER;
  std::vector<IConnectionPoint*> all;
  for (const auto& p : points_) all.push_back(p.get());
  *points = new PointEnumerator(owner_, std::move(all), 0);
  return S_OK;
}

void ConnectionPoints::UnadviseAll() {
  for (auto& p : points_) p->UnadviseAll();
}

void DispatchSink::On(DISPID id, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  handlers_[id] = std::move(handler);
}

HRESULT DispatchSink::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT DispatchSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT DispatchSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID* ids) {
  if (ids) *ids = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO*, UINT*) {
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handlers_.find(id);
    if (it == handlers_.end()) return DISP_E_MEMBERNOTFOUND;
    handler = it->second;
  }
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  return handler(params ? params : &none, result);
}

VARIANT* DispatchSink::Arg(DISPPARAMS* params, UINT i) {
  if (!params || i >= params->cArgs) return nullptr;
  return &params->rgvarg[params->cArgs - 1 - i];
}

void* DispatchSink::QueryExtra(REFIID iid) {
  return iid == iid_ ? static_cast<IDispatch*>(this) : nullptr;
}

HRESULT AdviseSink(IUnknown* source, REFIID eventIid, IUnknown* sink, DWORD* cookie) {
  if (cookie) *cookie = 0;
  if (!source || !sink || !cookie) return E_POINTER;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(eventIid, point.Put());
  if (FAILED(hr)) return hr;
  return point->Advise(sink, cookie);
}

HRESULT UnadviseSink(IUnknown* source, REFIID eventIid, DWORD cookie) {
  if (!source) return E_POINTER;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = source->QueryInterface(IID_IConnectionPointContainer, container.PutVoid());
  if (FAILED(hr)) return hr;
  ComPtr<IConnectionPoint> point;
  hr = container->FindConnectionPoint(eventIid, point.Put());
  if (FAILED(hr)) return hr;
  return point->Unadvise(cookie);
}

}  // namespace com
