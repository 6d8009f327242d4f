#include <algorithm>

#include "platform/mapi/objects.h"
#include "platform/mapi/table.h"

namespace mapi {
namespace {

class Message : public com::ComObject<IMessage> {
 public:
  Message(std::shared_ptr<store::MessageStore> store, store::EntryId id,
          std::shared_ptr<const store::Item> item)
      : store_(std::move(store)), id_(std::move(id)), item_(std::move(item)) {}

  HRESULT SaveChanges(ULONG) override {
    if (HRESULT f = Fault("SaveChanges")) return f;
    if (deleted_.empty()) return S_OK;
    HRESULT hr = FromStatus(store_->RemoveAttachments(id_, deleted_));
    if (FAILED(hr)) return hr;
    deleted_.clear();
    std::shared_ptr<const store::Item> item;
    if (store_->ReadItem(id_, &item).ok()) item_ = item;
    return S_OK;
  }

  HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* props) override {
    if (HRESULT f = Fault("GetProps")) return f;
    return CopyProps(Props([tags](ULONG tag) {
                       if (!tags) return true;
                       for (ULONG i = 0; i < tags->cValues; ++i)
                         if (PROP_ID(tags->aulPropTag[i]) == PROP_ID(tag)) return true;
                       return false;
                     }),
                     tags, count, props);
  }

  HRESULT OpenProperty(ULONG tag, LPCIID iid, ULONG, ULONG flags, LPUNKNOWN* object) override {
    if (!object) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    if (HRESULT f = Fault("OpenProperty")) return f;
    if (!iid || !(*iid == IID_IStream)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (flags & (MAPI_CREATE | MAPI_MODIFY)) return MAPI_E_NO_ACCESS;
    PropList props = Props([tag](ULONG t) { return PROP_ID(t) == PROP_ID(tag); });
    const Prop* p = FindProp(props, tag);
    if (!p) return MAPI_E_NOT_FOUND;
    ULONG type = PROP_TYPE(p->tag);
    if (type != PT_STRING8 && type != PT_BINARY) return MAPI_E_NO_SUPPORT;
    *object = NewMemoryStream(p->bytes);
    return S_OK;
  }

  HRESULT GetAttachmentTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (HRESULT f = Fault("GetAttachmentTable")) return f;
    std::vector<PropList> rows;
    for (const store::Attachment& a : item_->content.attachments) {
      if (std::find(deleted_.begin(), deleted_.end(), a.number) != deleted_.end()) continue;
      rows.push_back({Prop::Long(PR_ATTACH_NUM, a.number),
                      Prop::Bytes(PR_ATTACH_LONG_FILENAME, a.fileName),
                      Prop::Bytes(PR_ATTACH_MIME_TAG, a.mimeType)});
    }
    *table = new Table(std::move(rows), {PR_ATTACH_NUM});
    return S_OK;
  }

  HRESULT DeleteAttach(ULONG attachNum, ULONG_PTR, LPMAPIPROGRESS, ULONG) override {
    if (HRESULT f = Fault("DeleteAttach")) return f;
    int n = static_cast<int>(attachNum);
    bool known = false;
    for (const store::Attachment& a : item_->content.attachments) known = known || a.number == n;
    if (!known || std::find(deleted_.begin(), deleted_.end(), n) != deleted_.end())
      return MAPI_E_NOT_FOUND;
    deleted_.push_back(n);
    return S_OK;
  }

  const std::shared_ptr<store::MessageStore>& store() const { return store_; }
  const store::EntryId& id() const { return id_; }

 private:
  // The texts only as far as the caller wants them: a mail's body and headers
  // are copied, and its compressed RTF made, only for a read that asks.
  template <class Wanted>
  PropList Props(Wanted wanted) const {
    const store::ItemInfo& info = item_->info;
    const store::MailContent& c = item_->content;
    LONG flags = (info.unread ? 0 : MSGFLAG_READ) | (c.attachments.empty() ? 0 : MSGFLAG_HASATTACH);
    PropList props = {
        Prop::Bytes(PR_ENTRYID, id_),
        Prop::Bytes(PR_PARENT_ENTRYID, info.folderId),
        Prop::Bytes(PR_STORE_ENTRYID, store_->storeId()),
        Prop::Long(PR_OBJECT_TYPE, MAPI_MESSAGE),
        Prop::Bytes(PR_MESSAGE_CLASS, c.messageClass),
        Prop::Time(PR_MESSAGE_DELIVERY_TIME, FileTimeFromUnixMicros(info.receivedMicros)),
        Prop::Time(PR_CREATION_TIME, FileTimeFromUnixMicros(info.creationMicros)),
        Prop::Long(PR_MESSAGE_SIZE, static_cast<LONG>(std::min<std::uint64_t>(info.size, 0x7FFFFFFF))),
        Prop::Long(PR_MESSAGE_FLAGS, flags),
        Prop::Bool(PR_HASATTACH, !c.attachments.empty()),
    };
    // Text a mail does not have is no property at all (MAPI_E_NOT_FOUND).
    auto text = [&props, &wanted](ULONG tag, const std::string& v) {
      if (wanted(tag) && !v.empty()) props.push_back(Prop::Bytes(tag, v));
    };
    text(PR_SUBJECT, c.subject);
    text(PR_SENDER_NAME, c.senderName);
    text(PR_SENDER_EMAIL_ADDRESS, c.senderEmail);
    text(PR_BODY, c.body);
    text(PR_TRANSPORT_MESSAGE_HEADERS, c.transportHeaders);
    if (wanted(PR_RTF_COMPRESSED)) text(PR_RTF_COMPRESSED, c.rtfCompressed());
    return props;
  }

  std::shared_ptr<store::MessageStore> store_;
  store::EntryId id_;
  std::shared_ptr<const store::Item> item_;
  std::vector<int> deleted_;  // attachment numbers, removed at SaveChanges
};

}  // namespace

HRESULT NewMessage(std::shared_ptr<store::MessageStore> store, const store::EntryId& id,
                   IMessage** message) {
  std::shared_ptr<const store::Item> item;
  HRESULT hr = FromStatus(store->ReadItem(id, &item));
  if (FAILED(hr)) return hr;
  *message = new Message(std::move(store), id, std::move(item));
  return S_OK;
}

bool MessageIdentity(IMessage* message, std::string* storeId, std::string* entryId) {
  auto* m = dynamic_cast<Message*>(message);
  if (!m) return false;
  *storeId = m->store()->storeId();
  *entryId = m->id();
  return true;
}

}  // namespace mapi
