// The application, its explorers and the user's actions in them.
#include <mutex>

#include "platform/com/connection_point.h"
#include "platform/outlook/driver.h"
#include "platform/outlook/internal.h"
#include "platform/store/profile.h"

namespace outlook {
namespace {

class Application;

class Explorer : public Dispatch<_Explorer, IConnectionPointContainer> {
 public:
  Explorer(ContextPtr ctx, Application* app, com::ComPtr<MAPIFolder> current)
      : ctx_(std::move(ctx)), app_(app), current_(std::move(current)), points_(this) {
    events_ = &points_.Add(DIID_ExplorerEvents_10);
  }
  ~Explorer() override { points_.UnadviseAll(); }

  HRESULT get_CurrentFolder(MAPIFolder** folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (HRESULT f = Fault("CurrentFolder")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    *folder = com::ComPtr<MAPIFolder>(current_).Detach();
    return current_ ? S_OK : E_FAIL;
  }
  HRESULT get_Selection(Selection** selection) override {
    if (!selection) return E_POINTER;
    *selection = nullptr;
    if (HRESULT f = Fault("Selection")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    com::ComPtr<IDispatch> s = com::ComPtr<IDispatch>::Adopt(NewSelection(selected_));
    *selection = s.As<Selection>().Detach();
    return S_OK;
  }
  HRESULT get_CommandBars(IDispatch** bars) override {
    if (!bars) return E_POINTER;
    *bars = nullptr;
    if (HRESULT f = Fault("CommandBars")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!bars_) return E_NOTIMPL;
    *bars = com::ComPtr<IDispatch>(bars_).Detach();
    return S_OK;
  }
  HRESULT Close() override;

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return points_.Find(iid, point);
  }

  void SetCurrent(com::ComPtr<MAPIFolder> folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = std::move(folder);
    selected_.clear();
  }
  void SetSelected(std::vector<com::ComPtr<IDispatch>> items) {
    std::lock_guard<std::mutex> lock(mutex_);
    selected_ = std::move(items);
  }
  std::vector<com::ComPtr<IDispatch>> Selected() {
    std::lock_guard<std::mutex> lock(mutex_);
    return selected_;
  }
  void SetBars(com::ComPtr<IDispatch> bars) {
    std::lock_guard<std::mutex> lock(mutex_);
    bars_ = std::move(bars);
  }
  com::ConnectionPoint& events() { return *events_; }
  const ContextPtr& ctx() const { return ctx_; }
  // The application is gone; Close only fires the event now.
  void Orphan() {
    std::lock_guard<std::mutex> lock(mutex_);
    app_ = nullptr;
  }
  Application* app() {
    std::lock_guard<std::mutex> lock(mutex_);
    return app_;
  }

 private:
  ContextPtr ctx_;
  Application* app_;  // null once the application is gone
  std::mutex mutex_;
  com::ComPtr<MAPIFolder> current_;
  std::vector<com::ComPtr<IDispatch>> selected_;
  com::ComPtr<IDispatch> bars_;
  com::ConnectionPoints points_;
  com::ConnectionPoint* events_ = nullptr;
};

class Counter : public Dispatch<_Explorers, _Inspectors> {
 public:
  explicit Counter(LONG n) : n_(n) {}
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    if (HRESULT f = Fault("Count")) return f;
    *count = n_;
    return S_OK;
  }

 private:
  LONG n_;
};

class Application : public Dispatch<_Application> {
 public:
  explicit Application(ContextPtr ctx) : ctx_(std::move(ctx)) {}

  HRESULT ActiveExplorer(_Explorer** explorer) override {
    if (!explorer) return E_POINTER;
    *explorer = nullptr;
    if (HRESULT f = Fault("ActiveExplorer")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!explorers_.empty()) *explorer = com::ComPtr<_Explorer>(explorers_.back().Get()).Detach();
    return S_OK;
  }
  HRESULT GetNamespace(BSTR type, _NameSpace** ns) override {
    if (!ns) return E_POINTER;
    *ns = nullptr;
    if (HRESULT f = Fault("GetNamespace")) return f;
    if (com::Utf8FromBstr(type) != "MAPI") return E_INVALIDARG;
    *ns = NewNameSpace(ctx_);
    return S_OK;
  }
  HRESULT get_Explorers(_Explorers** explorers) override {
    if (!explorers) return E_POINTER;
    *explorers = nullptr;
    if (HRESULT f = Fault("Explorers")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    com::ComPtr<Counter> c = com::ComPtr<Counter>::Adopt(new Counter(static_cast<LONG>(explorers_.size())));
    *explorers = static_cast<_Explorers*>(c.Detach());
    return S_OK;
  }
  HRESULT get_Inspectors(_Inspectors** inspectors) override {
    if (!inspectors) return E_POINTER;
    *inspectors = nullptr;
    if (HRESULT f = Fault("Inspectors")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    com::ComPtr<Counter> c = com::ComPtr<Counter>::Adopt(new Counter(inspectors_));
    *inspectors = static_cast<_Inspectors*>(c.Detach());
    return S_OK;
  }

  HRESULT Open(_Explorer** out) {
    com::ComPtr<MAPIFolder> inbox;
    if (!ctx_->stores.empty()) {
      HRESULT hr = NewFolder(ctx_, ctx_->stores[0],
                             ctx_->stores[0]->StandardFolderId(store::StandardFolder::kInbox), inbox.Put());
      if (FAILED(hr)) return hr;
    }
    com::ComPtr<Explorer> e = com::ComPtr<Explorer>::Adopt(new Explorer(ctx_, this, inbox));
    std::lock_guard<std::mutex> lock(mutex_);
    explorers_.push_back(e);
    if (out) *out = static_cast<_Explorer*>(e.Detach());
    return S_OK;
  }
  void Closed(Explorer* e) {
    com::ComPtr<Explorer> keep;  // released outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = explorers_.begin(); it != explorers_.end(); ++it) {
      if (it->Get() == e) {
        keep = *it;
        explorers_.erase(it);
        break;
      }
    }
  }
  HRESULT Inspector(int delta) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (inspectors_ + delta < 0) return E_FAIL;
    inspectors_ += delta;
    return S_OK;
  }
  ~Application() override {
    for (auto& e : explorers_) e->Orphan();
  }

 private:
  ContextPtr ctx_;
  std::mutex mutex_;
  std::vector<com::ComPtr<Explorer>> explorers_;
  LONG inspectors_ = 0;
};

HRESULT Explorer::Close() {
  if (HRESULT f = Fault("Close")) return f;
  com::ComPtr<Explorer> self(this);  // handlers may drop their references
  events_->Fire(DISPID_ExplorerClose);
  if (Application* a = app()) a->Closed(this);
  return S_OK;
}

}  // namespace

HRESULT CreateApplication(_Application** app) {
  if (!app) return E_POINTER;
  *app = nullptr;
  if (HRESULT f = Fault("CreateApplication")) return f;
  auto ctx = std::make_shared<Context>();
  store::Profile profile = store::CurrentProfile();
  std::vector<std::string> dirs = {profile.storeDir};
  dirs.insert(dirs.end(), profile.otherStoreDirs.begin(), profile.otherStoreDirs.end());
  for (std::size_t i = 0; i < dirs.size(); ++i) {
    std::shared_ptr<store::MessageStore> s;
    store::Status st = store::MessageStore::Open(dirs[i], &s);
    if (st.ok()) {
      ctx->stores.push_back(s);
    } else if (i == 0) {
      return FromStatus(st);  // no default store, no client
    }
  }
  com::ComPtr<Application> a = com::ComPtr<Application>::Adopt(new Application(ctx));
  HRESULT hr = a->Open(nullptr);
  if (FAILED(hr)) return hr;
  *app = a.Detach();
  return S_OK;
}

HRESULT OpenExplorer(_Application* app, _Explorer** explorer) {
  auto* a = dynamic_cast<Application*>(app);
  return a ? a->Open(explorer) : E_INVALIDARG;
}

HRESULT OpenInspector(_Application* app) {
  auto* a = dynamic_cast<Application*>(app);
  return a ? a->Inspector(1) : E_INVALIDARG;
}

HRESULT CloseInspector(_Application* app) {
  auto* a = dynamic_cast<Application*>(app);
  return a ? a->Inspector(-1) : E_INVALIDARG;
}

HRESULT SelectFolder(_Explorer* explorer, MAPIFolder* folder) {
  auto* e = dynamic_cast<Explorer*>(explorer);
  if (!e || !folder) return E_INVALIDARG;
  e->SetCurrent(com::ComPtr<MAPIFolder>(folder));
  return S_OK;
}

HRESULT SelectItems(_Explorer* explorer, const std::vector<IDispatch*>& items) {
  auto* e = dynamic_cast<Explorer*>(explorer);
  if (!e) return E_INVALIDARG;
  std::vector<com::ComPtr<IDispatch>> held;
  for (IDispatch* i : items) held.emplace_back(i);
  e->SetSelected(std::move(held));
  return S_OK;
}

HRESULT PasteSelection(_Explorer* explorer, MAPIFolder* target) {
  auto* e = dynamic_cast<Explorer*>(explorer);
  std::shared_ptr<store::MessageStore> toStore;
  store::EntryId toFolder;
  if (!e || !target || !FolderIdentity(target, &toStore, &toFolder)) return E_INVALIDARG;
  com::ComPtr<Explorer> keep(e);
  std::vector<com::ComPtr<IDispatch>> selected = e->Selected();
  com::ComPtr<IDispatch> content = com::ComPtr<IDispatch>::Adopt(NewSelection(selected));
  VARIANT clipboard = com::VariantDispatch(content.Get());
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT args[3] = {com::VariantByRefVariant(&clipboard), com::VariantDispatch(target),
                     com::VariantByRefBool(&cancel)};
  e->events().Fire(DISPID_BeforeItemPaste, args, 3);
  VariantClear(&args[1]);
  VariantClear(&clipboard);
  if (cancel != VARIANT_FALSE) return S_FALSE;
  HRESULT result = S_OK;
  for (const auto& item : selected) {
    std::shared_ptr<store::MessageStore> fromStore;
    store::EntryId id, newId;
    if (!MailIdentity(item.Get(), &fromStore, &id)) continue;  // only mails are pasted
    HRESULT hr = MoveMail(e->ctx(), fromStore, id, toStore, toFolder, &newId);
    if (FAILED(hr)) result = hr;
    else MailMoved(item.Get(), toStore, newId);
  }
  return result;
}

HRESULT DeleteSelection(_Explorer* explorer) {
  auto* e = dynamic_cast<Explorer*>(explorer);
  if (!e) return E_INVALIDARG;
  com::ComPtr<Explorer> keep(e);
  HRESULT result = S_OK;
  for (const auto& item : e->Selected()) {
    std::shared_ptr<store::MessageStore> s;
    store::EntryId id, newId;
    if (!MailIdentity(item.Get(), &s, &id)) continue;
    store::EntryId deleted = s->StandardFolderId(store::StandardFolder::kDeletedItems);
    store::ParsedEntryId p;
    bool inDeleted = store::ParseEntryId(id, &p) &&
                     p.folderPath == store::StandardFolderName(store::StandardFolder::kDeletedItems);
    HRESULT hr = inDeleted ? FromStatus(s->Delete(id)) : MoveMail(e->ctx(), s, id, s, deleted, &newId);
    if (FAILED(hr)) result = hr;
    else if (!inDeleted) MailMoved(item.Get(), s, newId);
  }
  e->SetSelected({});
  return result;
}

HRESULT SetCommandBars(_Explorer* explorer, IDispatch* bars) {
  auto* e = dynamic_cast<Explorer*>(explorer);
  if (!e) return E_INVALIDARG;
  e->SetBars(com::ComPtr<IDispatch>(bars));
  return S_OK;
}

}  // namespace outlook
