// Connection points and dispatch event sinks.
//
// A source object that fires events implements IConnectionPointContainer and
// keeps a ConnectionPoints member with one ConnectionPoint per event
// interface; the points live inside the source and count their references on
// it. A listener advises a DispatchSink that maps dispatch ids to functions.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com/com.h"

namespace com {

class ConnectionPoint : public IConnectionPoint {
 public:
  // owner is the container object; it outlives the point. maxConnections 0 is no limit.
  ConnectionPoint(IConnectionPointContainer* owner, const IID& eventIid,
                  std::size_t maxConnections = 0);
  ~ConnectionPoint() override;
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;   // the owner's count
  ULONG Release() override;  // the owner's count

  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  // Asks the sink for the event interface (or, failing that, IDispatch) and
  // keeps that reference; cookies start at 1 and are never reused.
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(IEnumConnections** connections) override;

  // Invokes id on every advised sink, in advise order, with the arguments in
  // their natural order (first argument first). Sinks may unadvise during the
  // call. Returns how many sinks were called. The list form owns its
  // arguments and clears them afterwards (by-reference ones own nothing); the
  // array form leaves them to the caller.
  int Fire(DISPID id, std::initializer_list<VARIANT> args = {});
  int Fire(DISPID id, VARIANT* args, std::size_t count);

  std::size_t ConnectionCount() const;
  // Drops every connection (at the owner's teardown).
  void UnadviseAll();

  const IID& EventIid() const { return iid_; }

 private:
  IConnectionPointContainer* owner_;
  IID iid_;
  std::size_t max_;
  mutable std::mutex mutex_;
  std::map<DWORD, IDispatch*> sinks_;
  DWORD nextCookie_ = 1;
};

// The connection points of one container.
class ConnectionPoints {
 public:
  explicit ConnectionPoints(IConnectionPointContainer* owner) : owner_(owner) {}
  ConnectionPoints(const ConnectionPoints&) = delete;
  ConnectionPoints& operator=(const ConnectionPoints&) = delete;

  ConnectionPoint& Add(const IID& eventIid, std::size_t maxConnections = 0);
  // Null when the container has no point for iid.
  ConnectionPoint* Get(REFIID iid) const;
  // The body of IConnectionPointContainer::FindConnectionPoint.
  HRESULT Find(REFIID iid, IConnectionPoint** point) const;
  // The body of IConnectionPointContainer::EnumConnectionPoints: the points
  // in the order they were added. The enumerator holds the container.
  HRESULT Enum(IEnumConnectionPoints** points) const;
  void UnadviseAll();

 private:
  IConnectionPointContainer* owner_;
  std::vector<std::unique_ptr<ConnectionPoint>> points_;
};

// A dispatch object for one event interface that calls a handler per dispatch
// id. Unknown ids answer DISP_E_MEMBERNOTFOUND. Create with new; the creator
// holds the first reference.
class DispatchSink : public ComObject<IDispatch> {
 public:
  // params as Invoke got them (last argument first); see Arg below.
  using Handler = std::function<HRESULT(DISPPARAMS* params, VARIANT* result)>;

  explicit DispatchSink(const IID& eventIid) : iid_(eventIid) {}

  void On(DISPID id, Handler handler);

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // Argument i in natural order (0 is the first), or null when absent.
  static VARIANT* Arg(DISPPARAMS* params, UINT i);

 protected:
  void* QueryExtra(REFIID iid) override;

 private:
  IID iid_;
  std::mutex mutex_;
  std::map<DISPID, Handler> handlers_;
};

// Advises sink on source's connection point for eventIid.
HRESULT AdviseSink(IUnknown* source, REFIID eventIid, IUnknown* sink, DWORD* cookie);
HRESULT UnadviseSink(IUnknown* source, REFIID eventIid, DWORD cookie);

}  // namespace com
