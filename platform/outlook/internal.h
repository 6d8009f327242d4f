// Pieces shared by the object-model classes. Internal to this layer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/outlook/outlook.h"
#include "platform/store/message_store.h"

namespace outlook {

// IDispatch for objects that are reached through their C++ interface only:
// late binding is not offered.
template <class First, class... Rest>
using Dispatch = com::DispatchObject<First, Rest...>;

// The stores the objects of one application see, the default store first.
struct Context {
  std::vector<std::shared_ptr<store::MessageStore>> stores;
  std::shared_ptr<store::MessageStore> Find(const std::string& storeId) const;
};
using ContextPtr = std::shared_ptr<Context>;

HRESULT Fault(const char* call);
HRESULT FromStatus(const store::Status& status);
BSTR Bstr(std::string_view utf8);
DATE OleDateFromUnixMicros(std::int64_t micros);
// An index argument (VT_I2, VT_I4, VT_R8 ...) as a number; false for others.
bool IndexOf(const VARIANT& v, long* index);

HRESULT NewFolder(ContextPtr ctx, std::shared_ptr<store::MessageStore> store,
                  const store::EntryId& id, MAPIFolder** folder);
// Sub-folders of parentId, or the stores' top folders when store is null.
_Folders* NewFolders(ContextPtr ctx, std::shared_ptr<store::MessageStore> store,
                     store::EntryId parentId);
_Items* NewItems(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, store::EntryId folderId);
HRESULT NewItem(ContextPtr ctx, std::shared_ptr<store::MessageStore> store, const store::EntryId& id,
                IDispatch** item);
_NameSpace* NewNameSpace(ContextPtr ctx);
IDispatch* NewSelection(std::vector<com::ComPtr<IDispatch>> items);

// The store and identifier behind an object of this layer.
bool FolderIdentity(IUnknown* folder, std::shared_ptr<store::MessageStore>* store, store::EntryId* id);
bool MailIdentity(IUnknown* item, std::shared_ptr<store::MessageStore>* store, store::EntryId* id);
// A mail item object follows its mail to where the user moved it.
void MailMoved(IUnknown* item, std::shared_ptr<store::MessageStore> store, store::EntryId id);

// Moves a mail into a folder and announces it to the folder's Items (ItemAdd,
// on the user-interface thread).
HRESULT MoveMail(const ContextPtr& ctx, const std::shared_ptr<store::MessageStore>& from,
                 const store::EntryId& id, const std::shared_ptr<store::MessageStore>& toStore,
                 const store::EntryId& toFolder, store::EntryId* newId);

}  // namespace outlook
