// The MAPI objects over the mail store. Internal to the MAPI layer.
#pragma once

#include <memory>

#include "platform/mapi/mapi.h"
#include "platform/mapi/props.h"
#include "platform/store/message_store.h"

namespace mapi {

HRESULT FromStatus(const store::Status& status);

// Each gives a new object with one reference, the caller's.
HRESULT NewMessage(std::shared_ptr<store::MessageStore> store, const store::EntryId& id,
                   IMessage** message);
HRESULT NewFolder(std::shared_ptr<store::MessageStore> store, const store::EntryId& id,
                  IMAPIFolder** folder);
IMsgStore* NewMsgStore(std::shared_ptr<store::MessageStore> store, bool isDefault);
IAddrBook* NewAddrBook(std::string vcardPath);

// The store and EntryID of a message object of this layer; false for others.
bool MessageIdentity(IMessage* message, std::string* storeId, std::string* entryId);

void ShowFormRequest(const FormRequest& request);

}  // namespace mapi
