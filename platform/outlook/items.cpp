// Items collections, mail items and other items, selections, and the ItemAdd
// event of a folder's Items.
#include <algorithm>
#include <map>
#include <mutex>

#include "platform/com/connection_point.h"
#include "platform/outlook/internal.h"
#include "platform/win/ui_thread.h"

namespace outlook {
namespace {

OlObjectClass ClassOf(store::ItemKind kind) {
  switch (kind) {
    case store::ItemKind::kMail: return olMail;
    case store::ItemKind::kAppointment: return olAppointment;
    case store::ItemKind::kMeetingRequest: return olMeetingRequest;
    case store::ItemKind::kReport: return olReport;
  }
  return olMail;
}

// What item objects share: the mail they stand for, which a move changes.
template <class I>
class ItemBase : public Dispatch<I> {
 public:
  ItemBase(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, store::EntryId id,
           std::shared_ptr<const store::Item> item)
      : ctx_(std::move(ctx)), store_(std::move(store)), id_(std::move(id)), item_(std::move(item)) {}

  HRESULT get_Class(OlObjectClass* cls) override {
    if (!cls) return E_POINTER;
    if (HRESULT f = Fault("Class")) return f;
    *cls = ClassOf(Current()->content.kind);
    return S_OK;
  }
  HRESULT get_EntryID(BSTR* id) override {
    if (!id) return E_POINTER;
    *id = nullptr;
    if (HRESULT f = Fault("EntryID")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    *id = Bstr(store::EntryIdToHex(id_));
    return S_OK;
  }
  HRESULT get_MessageClass(BSTR* cls) override { return Text("MessageClass", &store::MailContent::messageClass, cls); }
  HRESULT get_Subject(BSTR* subject) override { return Text("Subject", &store::MailContent::subject, subject); }
  HRESULT get_Size(LONG* size) override {
    if (!size) return E_POINTER;
    if (HRESULT f = Fault("Size")) return f;
    *size = static_cast<LONG>(std::min<std::uint64_t>(Current()->info.size, 0x7FFFFFFF));
    return S_OK;
  }
  HRESULT get_ReceivedTime(DATE* time) override {
    if (!time) return E_POINTER;
    if (HRESULT f = Fault("ReceivedTime")) return f;
    *time = OleDateFromUnixMicros(Current()->info.receivedMicros);
    return S_OK;
  }
  HRESULT get_CreationTime(DATE* time) override {
    if (!time) return E_POINTER;
    if (HRESULT f = Fault("CreationTime")) return f;
    *time = OleDateFromUnixMicros(Current()->info.creationMicros);
    return S_OK;
  }
  HRESULT get_Parent(IDispatch** folder) override {
    if (!folder) return E_POINTER;
    *folder = nullptr;
    if (HRESULT f = Fault("Parent")) return f;
    MAPIFolder* f = nullptr;
    HRESULT hr = NewFolder(ctx_, store_, Current()->info.folderId, &f);
    *folder = f;
    return hr;
  }

  std::shared_ptr<store::MessageStore> store() const { return store_; }
  store::EntryId id() {
    std::lock_guard<std::mutex> lock(mutex_);
    return id_;
  }

 protected:
  // The item as it is now (re-read when its file changed, as a flag change does).
  std::shared_ptr<const store::Item> Current() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::shared_ptr<const store::Item> fresh;
    if (store_->ReadItem(id_, &fresh).ok()) item_ = fresh;
    return item_;
  }
  HRESULT Text(const char* call, std::string store::MailContent::*field, BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (HRESULT f = Fault(call)) return f;
    *out = Bstr(Current()->content.*field);
    return S_OK;
  }

  ContextPtr ctx_;
  std::shared_ptr<store::MessageStore> store_;
  std::mutex mutex_;
  store::EntryId id_;
  std::shared_ptr<const store::Item> item_;
};

class OtherItem : public ItemBase<OutlookItem> {
 public:
  using ItemBase::ItemBase;
};

// A mail file the store cannot parse (empty, or no mail at all). It is listed
// like any item, so that a walk over the folder meets it; only its EntryID
// answers, every other property fails as the damaged data it is.
class UnreadableItem : public Dispatch<OutlookItem> {
 public:
  explicit UnreadableItem(store::EntryId id) : id_(std::move(id)) {}

  HRESULT get_Class(OlObjectClass*) override { return Failed("Class"); }
  HRESULT get_EntryID(BSTR* id) override {
    if (!id) return E_POINTER;
    *id = nullptr;
    if (HRESULT f = Fault("EntryID")) return f;
    *id = Bstr(store::EntryIdToHex(id_));
    return S_OK;
  }
  HRESULT get_MessageClass(BSTR*) override { return Failed("MessageClass"); }
  HRESULT get_Subject(BSTR*) override { return Failed("Subject"); }
  HRESULT get_Size(LONG*) override { return Failed("Size"); }
  HRESULT get_ReceivedTime(DATE*) override { return Failed("ReceivedTime"); }
  HRESULT get_CreationTime(DATE*) override { return Failed("CreationTime"); }
  HRESULT get_Parent(IDispatch** folder) override {
    if (folder) *folder = nullptr;
    return Failed("Parent");
  }

 private:
  static HRESULT Failed(const char* call) {
    if (HRESULT f = Fault(call)) return f;
    return MakeHresult(0x80040115u);  // corrupt data
  }
  store::EntryId id_;
};

class MailItem : public ItemBase<_MailItem> {
 public:
  using ItemBase::ItemBase;

  HRESULT get_SenderName(BSTR* name) override { return Text("SenderName", &store::MailContent::senderName, name); }
  HRESULT get_SenderEmailAddress(BSTR* address) override {
    return Text("SenderEmailAddress", &store::MailContent::senderEmail, address);
  }
  HRESULT get_UnRead(VARIANT_BOOL* unread) override {
    if (!unread) return E_POINTER;
    if (HRESULT f = Fault("UnRead")) return f;
    *unread = Current()->info.unread ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT put_UnRead(VARIANT_BOOL unread) override {
    if (HRESULT f = Fault("UnRead")) return f;
    return FromStatus(store_->SetUnread(id(), unread != VARIANT_FALSE));
  }
  HRESULT Move(MAPIFolder* destination, IDispatch** moved) override {
    if (moved) *moved = nullptr;
    if (!destination) return E_INVALIDARG;
    if (HRESULT f = Fault("Move")) return f;
    std::shared_ptr<store::MessageStore> toStore;
    store::EntryId toFolder, newId;
    if (!FolderIdentity(destination, &toStore, &toFolder)) return E_INVALIDARG;
    HRESULT hr = MoveMail(ctx_, store_, id(), toStore, toFolder, &newId);
    if (FAILED(hr)) return hr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id_ = newId;
      store_ = toStore;
    }
    if (moved) return NewItem(ctx_, toStore, newId, moved);
    return S_OK;
  }
  // Properties are written when they are set.
  HRESULT Save() override { return Fault("Save"); }

  void Moved(std::shared_ptr<store::MessageStore> store, store::EntryId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    store_ = std::move(store);
    id_ = std::move(id);
  }
};

// The ItemAdd connection point of an Items collection, shared with the
// announcements in flight so that a collection may go away meanwhile
// (firing never touches the collection itself).
struct ItemAddChannel {
  explicit ItemAddChannel(IConnectionPointContainer* owner) : points(owner) {
    itemAdd = &points.Add(DIID_ItemsEvents);
  }
  com::ConnectionPoints points;
  com::ConnectionPoint* itemAdd = nullptr;
};

// The channels of the live collections, by folder.
std::mutex g_channelsMutex;
std::multimap<store::EntryId, std::weak_ptr<ItemAddChannel>>& Channels() {
  static auto* m = new std::multimap<store::EntryId, std::weak_ptr<ItemAddChannel>>;
  return *m;
}

std::vector<std::shared_ptr<ItemAddChannel>> ChannelsOf(const store::EntryId& folder) {
  std::vector<std::shared_ptr<ItemAddChannel>> live;
  std::lock_guard<std::mutex> lock(g_channelsMutex);
  auto range = Channels().equal_range(folder);
  for (auto it = range.first; it != range.second;) {
    if (auto c = it->second.lock()) {
      live.push_back(std::move(c));
      ++it;
    } else {
      it = Channels().erase(it);
    }
  }
  return live;
}

class Items : public Dispatch<_Items, IConnectionPointContainer> {
 public:
  Items(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, store::EntryId folder)
      : ctx_(std::move(ctx)),
        store_(std::move(store)),
        folder_(std::move(folder)),
        channel_(std::make_shared<ItemAddChannel>(this)) {
    std::lock_guard<std::mutex> lock(g_channelsMutex);
    Channels().emplace(folder_, channel_);
  }
  ~Items() override { channel_->points.UnadviseAll(); }

  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    if (HRESULT f = Fault("Count")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!listed_) {
      // Counting needs no listing of the mails.
      std::size_t n = 0;
      HRESULT hr = FromStatus(store_->CountItems(folder_, &n));
      if (SUCCEEDED(hr)) *count = static_cast<LONG>(n);
      return hr;
    }
    *count = static_cast<LONG>(list_.size());
    return S_OK;
  }
  HRESULT Item(VARIANT index, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT f = Fault("Item")) return f;
    long i = 0;
    if (!IndexOf(index, &i)) return DISP_E_TYPEMISMATCH;
    std::lock_guard<std::mutex> lock(mutex_);
    if (HRESULT hr = Listed(); FAILED(hr)) return hr;
    if (i < 1 || i > static_cast<long>(list_.size())) return DISP_E_BADINDEX;
    return NewItem(ctx_, store_, list_[i - 1].id, item);
  }
  HRESULT GetFirst(IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT f = Fault("GetFirst")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    if (HRESULT hr = Listed(); FAILED(hr)) return hr;
    next_ = 0;
    return Next(item);
  }
  HRESULT GetNext(IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT f = Fault("GetNext")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    if (HRESULT hr = Listed(); FAILED(hr)) return hr;
    return Next(item);
  }
  HRESULT Sort(BSTR property, VARIANT descending) override {
    if (HRESULT f = Fault("Sort")) return f;
    std::string p = com::Utf8FromBstr(property);
    bool down = descending.vt == VT_BOOL && descending.boolVal != VARIANT_FALSE;
    std::int64_t store::ItemInfo::*key = nullptr;
    if (p == "[Received]" || p == "[ReceivedTime]") key = &store::ItemInfo::receivedMicros;
    if (p == "[CreationTime]") key = &store::ItemInfo::creationMicros;
    if (!key) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(mutex_);
    if (HRESULT hr = Listed(); FAILED(hr)) return hr;
    if (key == &store::ItemInfo::receivedMicros) store_->CompleteReceivedTimes(&list_);
    std::stable_sort(list_.begin(), list_.end(), [key, down](const store::ItemInfo& a, const store::ItemInfo& b) {
      return down ? a.*key > b.*key : a.*key < b.*key;
    });
    return S_OK;
  }
  HRESULT Remove(LONG index) override {
    if (HRESULT f = Fault("Remove")) return f;
    std::lock_guard<std::mutex> lock(mutex_);
    if (HRESULT hr = Listed(); FAILED(hr)) return hr;
    if (index < 1 || index > static_cast<LONG>(list_.size())) return DISP_E_BADINDEX;
    // As the client does: a removed item goes to Deleted Items, and only an
    // item removed from there is gone for good.
    const store::EntryId deleted = store_->StandardFolderId(store::StandardFolder::kDeletedItems);
    store::EntryId moved;
    HRESULT hr = folder_ == deleted ? FromStatus(store_->Delete(list_[index - 1].id))
                                    : MoveMail(ctx_, store_, list_[index - 1].id, store_, deleted, &moved);
    if (SUCCEEDED(hr) || hr == MakeHresult(0x8004010Fu)) list_.erase(list_.begin() + (index - 1));
    return hr;
  }

  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
    if (points) *points = nullptr;
    return E_NOTIMPL;
  }
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    return channel_->points.Find(iid, point);
  }

 private:
  HRESULT Listed() {
    if (listed_) return S_OK;
    // Only sorting by received time needs the mails read.
    HRESULT hr = FromStatus(store_->ListItems(folder_, &list_, store::ItemListing::kNoMailRead));
    listed_ = SUCCEEDED(hr);
    return hr;
  }
  HRESULT Next(IDispatch** item) {
    // A mail gone since the collection was made is passed over.
    while (next_ < list_.size()) {
      if (SUCCEEDED(NewItem(ctx_, store_, list_[next_++].id, item))) return S_OK;
    }
    return S_OK;
  }

  ContextPtr ctx_;
  std::shared_ptr<store::MessageStore> store_;
  store::EntryId folder_;
  std::shared_ptr<ItemAddChannel> channel_;
  std::mutex mutex_;
  bool listed_ = false;
  std::vector<store::ItemInfo> list_;
  std::size_t next_ = 0;
};

class SelectionImpl : public Dispatch<Selection> {
 public:
  explicit SelectionImpl(std::vector<com::ComPtr<IDispatch>> items) : items_(std::move(items)) {}
  HRESULT get_Count(LONG* count) override {
    if (!count) return E_POINTER;
    if (HRESULT f = Fault("Count")) return f;
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT Item(VARIANT index, IDispatch** item) override {
    if (!item) return E_POINTER;
    *item = nullptr;
    if (HRESULT f = Fault("Item")) return f;
    long i = 0;
    if (!IndexOf(index, &i)) return DISP_E_TYPEMISMATCH;
    if (i < 1 || i > static_cast<long>(items_.size())) return DISP_E_BADINDEX;
    *item = com::ComPtr<IDispatch>(items_[i - 1]).Detach();
    return S_OK;
  }

 private:
  std::vector<com::ComPtr<IDispatch>> items_;
};

}  // namespace

_Items* NewItems(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, store::EntryId folderId) {
  return new Items(std::move(ctx), std::move(store), std::move(folderId));
}

HRESULT NewItem(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, const store::EntryId& id,
                IDispatch** item) {
  *item = nullptr;
  std::shared_ptr<const store::Item> content;
  const store::Status read = store->ReadItem(id, &content);
  if (read.IsCorrupt()) {
    *item = new UnreadableItem(id);
    return S_OK;
  }
  HRESULT hr = FromStatus(read);
  if (FAILED(hr)) return hr;
  if (content->content.kind == store::ItemKind::kMail) {
    *item = new MailItem(std::move(ctx), std::move(store), id, std::move(content));
  } else {
    *item = new OtherItem(std::move(ctx), std::move(store), id, std::move(content));
  }
  return S_OK;
}

IDispatch* NewSelection(std::vector<com::ComPtr<IDispatch>> items) {
  return new SelectionImpl(std::move(items));
}

bool MailIdentity(IUnknown* item, std::shared_ptr<store::MessageStore>* store, store::EntryId* id) {
  auto* m = dynamic_cast<MailItem*>(item);
  if (!m) return false;
  *store = m->store();
  *id = m->id();
  return true;
}

void MailMoved(IUnknown* item, std::shared_ptr<store::MessageStore> store, store::EntryId id) {
  if (auto* m = dynamic_cast<MailItem*>(item)) m->Moved(std::move(store), std::move(id));
}

HRESULT MoveMail(const ContextPtr& ctx, const std::shared_ptr<store::MessageStore>& from,
                 const store::EntryId& id, const std::shared_ptr<store::MessageStore>& toStore,
                 const store::EntryId& toFolder, store::EntryId* newId) {
  if (from != toStore) return E_NOTIMPL;  // moves between stores are not offered
  HRESULT hr = FromStatus(from->Move(id, toFolder, newId));
  if (FAILED(hr)) return hr;
  // Announced afterwards on the user-interface thread, as the client does.
  store::EntryId added = *newId;
  win::PostUiTask([ctx, toStore, toFolder, added] {
    for (const std::shared_ptr<ItemAddChannel>& channel : ChannelsOf(toFolder)) {
      if (channel->itemAdd->ConnectionCount() == 0) continue;
      com::ComPtr<IDispatch> item;
      if (FAILED(NewItem(ctx, toStore, added, item.Put()))) return;  // gone again
      VARIANT arg = com::VariantDispatch(item.Get());
      channel->itemAdd->Fire(DISPID_ItemAdd, &arg, 1);
      VariantClear(&arg);
    }
  });
  return S_OK;
}

}  // namespace outlook
