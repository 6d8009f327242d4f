// The namespace, folders and folder collections.
#include <mutex>

#include "platform/outlook/internal.h"

namespace outlook {
namespace {

class Folder : public Dispatch<MAPIFolder> {
 public:
  Folder(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, store::FolderInfo info)
      : ctx_(std::move(ctx)), store_(std::move(store)), info_(std::move(info)) {}

  HRESULT get_EntryID(BSTR* id) override {
    if (!id) return E_POINTER;
    *id = nullptr;
    if (HRESULT f = Fault("EntryID")) return f;
    *id = Bstr(store::EntryIdToHex(info_.id));
    return S_OK;
  }
  HRESULT get_StoreID(BSTR* id) override {
    if (!id) return E_POINTER;
    *id = nullptr;
    if (HRESULT f = Fault("StoreID")) return f;
    *id = Bstr(store::EntryIdToHex(store_->storeId()));
    return S_OK;
  }
  HRESULT get_Name(BSTR* name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (HRESULT f = Fault("Name")) return f;
    *name = Bstr(info_.name);
    return S_OK;
  }
  HRESULT get_FolderPath(BSTR* path) override {
    if (!path) return E_POINTER;
    *path = nullptr;
    if (HRESULT f = Fault("FolderPath")) return f;
    std::string text = "\\\\" + store_->name();
    store::ParsedEntryId p;
    if (store::ParseEntryId(info_.id, &p) && !p.folderPath.empty()) {
      std::string sub = p.folderPath;
      for (char& c : sub)
        if (c == '/') c = '\\';
      text += "\\" + sub;
    }
    *path = Bstr(text);
    return S_OK;
  }
  HRESULT get_Parent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (HRESULT f = Fault("Parent")) return f;
    if (info_.isTop) {
      *parent = NewNameSpace(ctx_);
      return S_OK;
    }
    MAPIFolder* f = nullptr;
    HRESULT hr = NewFolder(ctx_, store_, info_.parentId, &f);
    *parent = f;
    return hr;
  }
  HRESULT get_Folders(_Folders** folders) override {
    if (!folders) return E_POINTER;
    *folders = nullptr;
    if (HRESULT f = Fault("Folders")) return f;
    *folders = NewFolders(ctx_, store_, info_.id);
    return S_OK;
  }
  HRESULT get_Items(_Items** items) override {
    if (!items) return E_POINTER;
    *items = nullptr;
    if (HRESULT f = Fault("Items")) return f;
    *items = NewItems(ctx_, store_, info_.id);
    return S_OK;
  }
  HRESULT get_DefaultItemType(OlItemType* type) override {
    if (!type) return E_POINTER;
    if (HRESULT f = Fault("DefaultItemType")) return f;
    *type = static_cast<OlItemType>(info_.defaultItemType);
    return S_OK;
  }

  const std::shared_ptr<store::MessageStore>& store() const { return store_; }
  const store::EntryId& id() const { return info_.id; }

 private:
  ContextPtr ctx_;
  std::shared_ptr<store::MessageStore> store_;
  store::FolderInfo info_;
};

class Folders : public Dispatch<_Folders> {
 public:
  Folders(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, store::EntryId parent)
      : ctx_(std::move(ctx)), store_(std::move(store)), parent_(std::move(parent)) {}

  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (HRESULT f = Fault("Count")) return f;
    std::vector<Entry> list;
    HRESULT hr = List(&list);
    if (SUCCEEDED(hr)) *count = static_cast<LONG>(list.size());
    return hr;
  }
  HRESULT Item(VARIANT index, MAPIFolder** folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (HRESULT f = Fault("Item")) return f;
    std::vector<Entry> list;
    if (HRESULT hr = List(&list); FAILED(hr)) return hr;
    long i = 0;
    if (index.vt == VT_BSTR) {
      std::string name = com::Utf8FromBstr(index.bstrVal);
      for (const Entry& e : list)
        if (e.name == name) return NewFolder(ctx_, e.store, e.id, folder);
      return MakeHresult(0x8004010Fu);
    }
    if (!IndexOf(index, &i) || i < 1 || i > static_cast<long>(list.size())) return DISP_E_BADINDEX;
    return NewFolder(ctx_, list[i - 1].store, list[i - 1].id, folder);
  }
  HRESULT GetFirst(MAPIFolder** folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (HRESULT f = Fault("GetFirst")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    HRESULT hr = List(&walk_);
    if (FAILED(hr)) return hr;
    next_ = 0;
    return Next(folder);
  }
  HRESULT GetNext(MAPIFolder** folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (HRESULT f = Fault("GetNext")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    return Next(folder);
  }
  HRESULT Add(BSTR name, VARIANT, MAPIFolder** folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (HRESULT f = Fault("Add")) return f;
    if (!store_) return E_NOTIMPL;  // stores are not added here
    store::FolderInfo info;
    HRESULT hr = FromStatus(store_->CreateFolder(parent_, com::Utf8FromBstr(name), &info));
    if (FAILED(hr)) return hr;
    return NewFolder(ctx_, store_, info.id, folder);
  }

 private:
  struct Entry {
    std::shared_ptr<store::MessageStore> store;
    store::EntryId id;
    std::string name;
  };
  HRESULT List(std::vector<Entry>* out) const {
    out->clear();
    if (!store_) {
      for (const auto& s : ctx_->stores) out->push_back({s, s->topFolderId(), s->name()});
      return S_OK;
    }
    std::vector<store::FolderInfo> subs;
    HRESULT hr = FromStatus(store_->ListFolders(parent_, &subs));
    if (FAILED(hr)) return hr;
    for (const store::FolderInfo& f : subs) out->push_back({store_, f.id, f.name});
    return S_OK;
  }
  HRESULT Next(MAPIFolder** folder) {
    // A folder removed since GetFirst is passed over.
    while (next_ < walk_.size()) {
      const Entry& e = walk_[next_++];
      if (SUCCEEDED(NewFolder(ctx_, e.store, e.id, folder))) return S_OK;
    }
    return S_OK;
  }

  ContextPtr ctx_;
  std::shared_ptr<store::MessageStore> store_;  // null: the namespace's top folders
  store::EntryId parent_;
  std::mutex mutex_;
  std::vector<Entry> walk_;
  std::size_t next_ = 0;
};

class NameSpace : public Dispatch<_NameSpace> {
 public:
  explicit NameSpace(ContextPtr ctx) : ctx_(std::move(ctx)) {}

  HRESULT GetDefaultFolder(OlDefaultFolders which, MAPIFolder** result) override {
    if (!result) return E_POINTER;
    *result = nullptr;
    if (HRESULT f = Fault("GetDefaultFolder")) return f;
    static const struct {
      OlDefaultFolders ol;
      store::StandardFolder folder;
    } kMap[] = {{olFolderDeletedItems, store::StandardFolder::kDeletedItems},
                {olFolderOutbox, store::StandardFolder::kOutbox},
                {olFolderSentMail, store::StandardFolder::kSentItems},
                {olFolderInbox, store::StandardFolder::kInbox},
                {olFolderCalendar, store::StandardFolder::kCalendar},
                {olFolderContacts, store::StandardFolder::kContacts},
                {olFolderJournal, store::StandardFolder::kJournal},
                {olFolderNotes, store::StandardFolder::kNotes},
                {olFolderTasks, store::StandardFolder::kTasks},
                {olFolderDrafts, store::StandardFolder::kDrafts}};
    if (ctx_->stores.empty()) return E_FAIL;
    for (const auto& m : kMap) {
      if (m.ol == which)
        return NewFolder(ctx_, ctx_->stores[0], ctx_->stores[0]->StandardFolderId(m.folder), result);
    }
    return E_INVALIDARG;
  }
  HRESULT get_Folders(_Folders** folders) override {
    if (!folders) return E_POINTER;
    *folders = nullptr;
    if (HRESULT f = Fault("Folders")) return f;
    *folders = NewFolders(ctx_, nullptr, {});
    return S_OK;
  }
  HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT f = Fault("GetItemFromID")) return f;
    std::string id, storeBytes;
    if (!store::EntryIdFromHex(com::Utf8FromBstr(entryId), &id) || id.empty()) return E_INVALIDARG;
    std::shared_ptr<store::MessageStore> s;
    if (storeId.vt == VT_BSTR) {
      if (!store::EntryIdFromHex(com::Utf8FromBstr(storeId.bstrVal), &storeBytes)) return E_INVALIDARG;
      s = ctx_->Find(storeBytes);
    } else if (com::IsMissing(storeId) || storeId.vt == VT_EMPTY) {
      s = ctx_->stores.empty() ? nullptr : ctx_->stores[0];
    } else {
      return DISP_E_TYPEMISMATCH;
    }
    if (!s) return MakeHresult(0x8004010Fu);
    return NewItem(ctx_, s, id, item);
  }

 private:
  ContextPtr ctx_;
};

}  // namespace

HRESULT NewFolder(ContextPtr ctx, std::shared_ptr<store::MessageStore> store,
                  const store::EntryId& id, MAPIFolder** folder) {
  *folder = nullptr;
  store::FolderInfo info;
  HRESULT hr = FromStatus(store->GetFolder(id, &info));
  if (FAILED(hr)) return hr;
  if (info.isRoot) return MakeHresult(0x8004010Fu);  // the hidden root is no folder here
  *folder = new Folder(std::move(ctx), std::move(store), std::move(info));
  return S_OK;
}

_Folders* NewFolders(ContextPtr ctx, std::shared_ptr<store::MessageStore> store,
                     store::EntryId parentId) {
  return new Folders(std::move(ctx), std::move(store), std::move(parentId));
}

_NameSpace* NewNameSpace(ContextPtr ctx) { return new NameSpace(std::move(ctx)); }

bool FolderIdentity(IUnknown* folder, std::shared_ptr<store::MessageStore>* store, store::EntryId* id) {
  auto* f = dynamic_cast<Folder*>(folder);
  if (!f) return false;
  *store = f->store();
  *id = f->id();
  return true;
}

}  // namespace outlook
