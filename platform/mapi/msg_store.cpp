// Message stores and their folders.
#include <map>
#include <mutex>

#include "platform/mapi/objects.h"
#include "platform/mapi/table.h"

namespace mapi {
namespace {

class Folder : public com::ComObject<IMAPIFolder> {
 public:
  Folder(std::shared_ptr<store::MessageStore> store, store::FolderInfo info)
      : store_(std::move(store)), info_(std::move(info)) {}

  HRESULT SaveChanges(ULONG) override { return S_OK; }
  HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* props) override {
    if (HRESULT f = Fault("GetProps")) return f;
    PropList list = {
        Prop::Bytes(PR_ENTRYID, info_.id),
        Prop::Bytes(PR_PARENT_ENTRYID, info_.parentId),
        Prop::Bytes(PR_STORE_ENTRYID, store_->storeId()),
        Prop::Bytes(PR_DISPLAY_NAME, info_.displayName),
        Prop::Long(PR_OBJECT_TYPE, MAPI_FOLDER),
    };
    std::size_t n = 0;
    if (store_->CountItems(info_.id, &n).ok())
      list.push_back(Prop::Long(PR_CONTENT_COUNT, static_cast<LONG>(n)));
    std::vector<store::FolderInfo> subs;
    if (store_->ListFolders(info_.id, &subs).ok())
      list.push_back(Prop::Bool(PR_SUBFOLDERS, !subs.empty()));
    return CopyProps(list, tags, count, props);
  }
  HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* object) override {
    if (object) *object = nullptr;
    return MAPI_E_NOT_FOUND;
  }
  HRESULT GetContentsTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (HRESULT f = Fault("GetContentsTable")) return f;
    std::vector<store::ItemInfo> items;
    HRESULT hr = FromStatus(store_->ListItems(info_.id, &items));
    if (FAILED(hr)) return hr;
    std::vector<PropList> rows;
    for (const store::ItemInfo& i : items) {
      rows.push_back({Prop::Bytes(PR_ENTRYID, i.id),
                      Prop::Time(PR_MESSAGE_DELIVERY_TIME, FileTimeFromUnixMicros(i.receivedMicros)),
                      Prop::Long(PR_MESSAGE_SIZE, static_cast<LONG>(i.size)),
                      Prop::Long(PR_MESSAGE_FLAGS, i.unread ? 0 : MSGFLAG_READ)});
    }
    *table = new Table(std::move(rows), {PR_ENTRYID});
    return S_OK;
  }
  HRESULT GetHierarchyTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (HRESULT f = Fault("GetHierarchyTable")) return f;
    std::vector<store::FolderInfo> subs;
    HRESULT hr = FromStatus(store_->ListFolders(info_.id, &subs));
    if (FAILED(hr)) return hr;
    std::vector<PropList> rows;
    for (const store::FolderInfo& f : subs) {
      rows.push_back({Prop::Bytes(PR_ENTRYID, f.id), Prop::Bytes(PR_DISPLAY_NAME, f.displayName),
                      Prop::Bytes(PR_PARENT_ENTRYID, f.parentId)});
    }
    *table = new Table(std::move(rows), {PR_ENTRYID, PR_DISPLAY_NAME});
    return S_OK;
  }

 private:
  std::shared_ptr<store::MessageStore> store_;
  store::FolderInfo info_;
};

class MsgStore : public com::ComObject<IMsgStore> {
 public:
  MsgStore(std::shared_ptr<store::MessageStore> store, bool isDefault)
      : store_(std::move(store)), default_(isDefault) {}
  ~MsgStore() override {
    // Releasing the store ends its notifications.
    std::lock_guard<std::mutex> lock(mutex_);
    for (ULONG c : connections_) store_->UnadviseNewMail(c);
  }

  HRESULT SaveChanges(ULONG) override { return S_OK; }
  HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* props) override {
    if (HRESULT f = Fault("GetProps")) return f;
    PropList list = {
        Prop::Bytes(PR_ENTRYID, store_->storeId()),
        Prop::Bytes(PR_STORE_ENTRYID, store_->storeId()),
        Prop::Bytes(PR_DISPLAY_NAME, store_->name()),
        Prop::Bytes(PR_IPM_SUBTREE_ENTRYID, store_->topFolderId()),
        Prop::Long(PR_OBJECT_TYPE, MAPI_STORE),
        Prop::Bool(PR_DEFAULT_STORE, default_),
    };
    return CopyProps(list, tags, count, props);
  }
  HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* object) override {
    if (object) *object = nullptr;
    return MAPI_E_NOT_FOUND;
  }

  HRESULT Advise(ULONG cbEntryID, LPENTRYID entryId, ULONG eventMask, LPMAPIADVISESINK sink,
                 ULONG* connection) override {
    if (!sink || !connection) return MAPI_E_INVALID_PARAMETER;
    *connection = 0;
    if (HRESULT f = Fault("Advise")) return f;
    if (cbEntryID || entryId) return MAPI_E_NO_SUPPORT;  // whole-store advises only
    if (!(eventMask & fnevNewMail)) return MAPI_E_NO_SUPPORT;
    com::ComPtr<IMAPIAdviseSink> held(sink);
    std::weak_ptr<store::MessageStore> weakStore = store_;
    std::uint32_t c = 0;
    HRESULT hr = FromStatus(store_->AdviseNewMail(
        [held, weakStore](const store::NewMailEvent& e) {
          NOTIFICATION n{};
          n.ulEventType = fnevNewMail;
          std::string id = e.id, parent = e.folderId, cls = "IPM.Note";
          ULONG flags = 0;
          std::shared_ptr<const store::Item> item;
          if (auto s = weakStore.lock(); s && s->ReadItem(e.id, &item).ok()) {
            cls = item->content.messageClass;
            flags = item->info.unread ? 0 : MSGFLAG_READ;
          }
          n.info.newmail.cbEntryID = static_cast<ULONG>(id.size());
          n.info.newmail.lpEntryID = reinterpret_cast<LPENTRYID>(id.data());
          n.info.newmail.cbParentID = static_cast<ULONG>(parent.size());
          n.info.newmail.lpParentID = reinterpret_cast<LPENTRYID>(parent.data());
          n.info.newmail.lpszMessageClass = cls.data();
          n.info.newmail.ulMessageFlags = flags;
          held->OnNotify(1, &n);
        },
        &c));
    if (FAILED(hr)) return hr;
    std::lock_guard<std::mutex> lock(mutex_);
    connections_.push_back(c);
    *connection = c;
    return S_OK;
  }

  HRESULT Unadvise(ULONG connection) override {
    if (HRESULT f = Fault("Unadvise")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find(connections_.begin(), connections_.end(), connection);
    if (it == connections_.end()) return MAPI_E_NOT_FOUND;
    connections_.erase(it);
    return FromStatus(store_->UnadviseNewMail(connection));
  }

  HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryId, LPCIID iid, ULONG, ULONG* objType,
                    LPUNKNOWN* object) override {
    if (!object) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    if (objType) *objType = 0;
    if (HRESULT f = Fault("OpenEntry")) return f;
    store::EntryId id = cbEntryID && entryId
                            ? store::EntryId(reinterpret_cast<const char*>(entryId), cbEntryID)
                            : store_->rootFolderId();
    store::ParsedEntryId parsed;
    if (!store::ParseEntryId(id, &parsed)) return MAPI_E_INVALID_ENTRYID;
    if (!store_->OwnsId(id)) return MAPI_E_NOT_FOUND;
    IUnknown* made = nullptr;
    ULONG type = 0;
    if (parsed.kind == store::EntryKind::kMessageKind) {
      IMessage* m = nullptr;
      HRESULT hr = NewMessage(store_, id, &m);
      if (FAILED(hr)) return hr;
      made = m;
      type = MAPI_MESSAGE;
    } else if (parsed.kind == store::EntryKind::kStoreKind) {
      return MAPI_E_INVALID_ENTRYID;
    } else {
      IMAPIFolder* f = nullptr;
      HRESULT hr = NewFolder(store_, id, &f);
      if (FAILED(hr)) return hr;
      made = f;
      type = MAPI_FOLDER;
    }
    if (iid) {
      HRESULT hr = made->QueryInterface(*iid, reinterpret_cast<void**>(object));
      made->Release();
      if (FAILED(hr)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    } else {
      *object = made;
    }
    if (objType) *objType = type;
    return S_OK;
  }

 private:
  std::shared_ptr<store::MessageStore> store_;
  bool default_;
  std::mutex mutex_;
  std::vector<ULONG> connections_;
};

}  // namespace

HRESULT NewFolder(std::shared_ptr<store::MessageStore> store, const store::EntryId& id,
                  IMAPIFolder** folder) {
  store::FolderInfo info;
  HRESULT hr = FromStatus(store->GetFolder(id, &info));
  if (FAILED(hr)) return hr;
  *folder = new Folder(std::move(store), std::move(info));
  return S_OK;
}

IMsgStore* NewMsgStore(std::shared_ptr<store::MessageStore> store, bool isDefault) {
  return new MsgStore(std::move(store), isDefault);
}

HRESULT FromStatus(const store::Status& status) {
  switch (status.code()) {
    case store::Status::Code::kOk: return S_OK;
    case store::Status::Code::kNotFound: return MAPI_E_NOT_FOUND;
    case store::Status::Code::kCorrupt: return MAPI_E_CORRUPT_DATA;
    case store::Status::Code::kIoError: return MAPI_E_DISK_ERROR;
    case store::Status::Code::kInvalidArgument: return MAPI_E_INVALID_PARAMETER;
    case store::Status::Code::kExists: return MAPI_E_CALL_FAILED;
    case store::Status::Code::kInjected: return MAPI_E_CALL_FAILED;
  }
  return MAPI_E_CALL_FAILED;
}

}  // namespace mapi
