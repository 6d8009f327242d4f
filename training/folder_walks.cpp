#include "training/folder_walks.h"

#include <exception>
#include <new>

#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "platform/com/bstr.h"
#include "platform/win/message_box.h"
#include "services/ini_file.h"
#include "services/reg_func.h"
#include "training/balance.h"
#include "training/header_harvest.h"
#include "training/training_status.h"

namespace {

using com::Bstr;
using com::ComPtr;

// The run has said that its spam folder cannot be listed.
bool g_spamFolderReported = false;

// How the two sides differ.
struct WalkSide {
  std::atomic<std::int32_t>& taken;
  std::int32_t toUse;
  std::int32_t available;
  std::size_t headerLimit;
  bool numbered;
  const char* allocationFailure;
  const char* nameFailure;
  const char* exception;
  const char* unreadable;
  const char* missingFolder;
};

WalkSide NonSpamSide(_TrainingStatusStruct& s) {
  return {s.nonSpamCount,
          s.nonSpamToUse,
          s.nonSpamAvailable,
          kNonSpamHeaderLimit,
          false,
          "ProcessFolder - Memory allocation failure",
          "ProcessFolder - Memory allocation failure while assigning folder name...",
          "ProcessFolder - Exception Error Raised...",
          "ProcessFolder - Unreadable mail left out - ",
          "ProcessFolder - Folder missing or unreadable - "};
}

WalkSide SpamSide(_TrainingStatusStruct& s) {
  return {s.spamCount,
          s.spamToUse,
          s.spamAvailable,
          kSpamHeaderLimit,
          true,
          "ProcessSpamFilterFolder - Memory allocation failure",
          "ProcessSpamFilterFolder - Memory allocation failure while assigning folder name...",
          "ProcessSpamFilterFolder - Exception Error Raised ...",
          "ProcessSpamFilterFolder - Unreadable mail left out - ",
          "ProcessSpamFilterFolder - Spam folder missing or unreadable - "};
}

std::string FolderName(MAPIFolder* folder) {
  Bstr name;
  HRCHECK(folder->get_Name(name.Put()));
  return name.Utf8();
}

std::u16string FolderEntryId(MAPIFolder* folder) {
  Bstr id;
  if (folder == nullptr || FAILED(HRCHECK(folder->get_EntryID(id.Put())))) return {};
  return id.Wide();
}

// An item that is not a mail item because the store cannot read it at all: it
// answers its EntryID and nothing else. Logged once, as the walk passes it.
void ReportIfUnreadable(IDispatch* item, const std::string& path, const WalkSide& side) {
  ComPtr<OutlookItem> any = ComPtr<IDispatch>(item).As<OutlookItem>();
  OlObjectClass cls{};
  if (!any || SUCCEEDED(any->get_Class(&cls))) return;
  Bstr id;
  if (FAILED(any->get_EntryID(id.Put()))) return;
  mail::LogError(std::string(side.unreadable) + path + " - " + id.Utf8());
}

// Where building one entry failed, for its error-log line.
enum class EntryStep { kEntry, kPath, kRest };

void TakeMail(_MailItem* mail, const std::string& storeId, const std::string& path,
              int sequence, const WalkSide& side, MailList& list) {
  EntryStep step = EntryStep::kEntry;
  try {
    _MailStruct entry;
    step = EntryStep::kPath;
    entry.folderPath = path;
    step = EntryStep::kRest;
    entry.storeId = storeId;
    if (side.numbered) entry.sequence = sequence;
    Bstr id;
    HRCHECK(mail->get_EntryID(id.Put()));
    entry.entryId = id.Utf8();
    LONG size = 0;
    HRCHECK(mail->get_Size(&size));
    entry.size = size;
    DATE received = 0, created = 0;
    HRCHECK(mail->get_ReceivedTime(&received));
    HRCHECK(mail->get_CreationTime(&created));
    entry.receivedTime = received;
    entry.creationTime = created;
    list.push_back(std::move(entry));
    const _MailStruct& taken = list.back();
    if (g_InetHeaderList && g_InetHeaderList->size() < side.headerLimit) {
      AddInetHeader(taken.entryId, taken.storeId);
    }
    side.taken.fetch_add(1);
  } catch (const std::bad_alloc&) {
    if (step == EntryStep::kEntry) mail::LogError(side.allocationFailure);
    if (step == EntryStep::kPath) mail::LogError(side.nameFailure);
  } catch (...) {
    // A failed read has been shown in its box; the walk goes on with the next item.
  }
}

void WalkFolder(const std::string& storeId, const std::string& parentPath, MAPIFolder* folder,
                MailList& list, const WalkSide& side) {
  try {
    _TrainingStatusStruct& status = *g_TrainingStatus;
    const float quota = ThinningQuota(side.toUse, side.available);
    const std::string path = parentPath + "\\" + FolderName(folder);
    ComPtr<_Items> items;
    if (FAILED(folder->get_Items(items.Put())) || !items) return;
    int sequence = 0;
    ComPtr<IDispatch> item;
    if (FAILED(items->GetFirst(item.Put()))) {
      // Its mails cannot be listed: gone from disk, or unreadable. The walk
      // goes on as for an empty folder.
      mail::LogError(side.missingFolder + path);
      if (side.numbered) g_spamFolderReported = true;
    }
    while (item) {
      const int seen = status.itemsSeen.fetch_add(1) + 1;
      ComPtr<_MailItem> mail = item.As<_MailItem>();
      if (!mail) {
        ReportIfUnreadable(item.Get(), path, side);
      } else if (TakesItem(side.taken, side.toUse, seen, quota)) {
        TakeMail(mail.Get(), storeId, path, ++sequence, side, list);
      }
      if (TrainingCancelRequested()) return;
      items->GetNext(item.Put());
    }
    if (side.numbered) {
      ProcessSpamFilterSubFolder(folder, storeId, path, list);
      return;
    }
    ComPtr<_Folders> folders;
    if (FAILED(folder->get_Folders(folders.Put())) || !folders) return;
    ComPtr<MAPIFolder> sub;
    folders->GetFirst(sub.Put());
    while (sub && !TrainingCancelRequested()) {
      WalkFolder(storeId, path, sub.Get(), list, side);
      folders->GetNext(sub.Put());
    }
  } catch (...) {
    mail::LogError(side.exception);
  }
}

win::WideString MainText(const char* key) {
  char programPath[MAX_PATH] = {};
  if (g_RegFunc != nullptr) g_RegFunc->GetProgramPath(programPath, sizeof programPath);
  return TIniFileW(LanguageFilePath(programPath, "Main.cfg")).ReadString("Misc", key, "");
}

}  // namespace

void ProcessFolder(const std::string& storeId, const std::string& parentPath, MAPIFolder* folder,
                   MailList& list) {
  WalkFolder(storeId, parentPath, folder, list, NonSpamSide(*g_TrainingStatus));
}

void ProcessSpamFilterFolder(const std::string& storeId, const std::string& parentPath,
                             MAPIFolder* folder, MailList& list) {
  WalkFolder(storeId, parentPath, folder, list, SpamSide(*g_TrainingStatus));
}

void ProcessSpamFilterSubFolder(MAPIFolder* folder, const std::string& storeId,
                                const std::string& path, MailList& list) {
  try {
    ComPtr<_Folders> folders;
    if (FAILED(folder->get_Folders(folders.Put())) || !folders) return;
    ComPtr<MAPIFolder> sub;
    folders->GetFirst(sub.Put());
    while (sub && !TrainingCancelRequested()) {
      ProcessSpamFilterFolder(storeId, path, sub.Get(), list);
      folders->GetNext(sub.Put());
    }
  } catch (...) {
    mail::LogError("Process SpamFilter Sub Folder - Exception Error Raised ...");
  }
}

bool IsNonSpamFolder(MAPIFolder* folder) {
  try {
    const std::u16string id = FolderEntryId(folder);
    if (id == FolderEntryId(g_TrainSpamFolder.Get())) return false;
    return !(g_TrainOLExtFunc && g_TrainOLExtFunc->IsDefaultFolder(id.c_str()));
  } catch (...) {
    mail::LogError("Process Non Spam Folder - Exception Error Raised ...");
    return false;
  }
}

namespace {

enum class Walk { kDone, kCancelled };

// The non-spam folders directly under a store, each walked into the
// non-spam list.
Walk WalkNonSpamFolders(MAPIFolder* store, const std::string& storeName) {
  ComPtr<_Folders> folders;
  if (FAILED(store->get_Folders(folders.Put())) || !folders) return Walk::kDone;
  ComPtr<MAPIFolder> folder;
  for (folders->GetFirst(folder.Put()); folder; folders->GetNext(folder.Put())) {
    if (IsNonSpamFolder(folder.Get())) {
      if (TrainingCancelRequested()) return Walk::kCancelled;
      Bstr storeId;
      if (SUCCEEDED(HRCHECK(store->get_StoreID(storeId.Put()))) && !storeId.Utf8().empty()) {
        ProcessFolder(storeId.Utf8(), storeName, folder.Get(), *g_NonSpamList);
      }
    }
    if (TrainingCancelRequested()) return Walk::kCancelled;
  }
  return Walk::kDone;
}

// The client's stores in order up to the default one (the store root's
// EntryID), whose non-spam folders are walked; later stores are not visited.
Walk WalkDefaultStore() {
  ComPtr<_Folders> stores;
  if (g_NameSpace == nullptr || FAILED(g_NameSpace->get_Folders(stores.Put())) || !stores) {
    return Walk::kDone;
  }
  ComPtr<MAPIFolder> store;
  for (stores->GetFirst(store.Put()); store; stores->GetNext(store.Put())) {
    if (TrainingCancelRequested()) return Walk::kCancelled;
    Bstr name, id;
    const bool readable = SUCCEEDED(HRCHECK(store->get_Name(name.Put()))) &&
                          SUCCEEDED(HRCHECK(store->get_EntryID(id.Put())));
    if (readable && id.Wide() == g_StoreRootEntryID)
      return WalkNonSpamFolders(store.Get(), name.Utf8());
  }
  return Walk::kDone;
}

}  // namespace

bool LoadNonSpamMails() {
  try {
    ClearMailList(g_NonSpamList.get());
    const win::WideString msg8 = MainText("Msg8");
    g_TrainingStatus->itemsSeen = 0;
    if (WalkDefaultStore() == Walk::kCancelled) return true;
    if (!g_NonSpamList->empty()) return true;
    MessageBoxW(nullptr, msg8.c_str(), u"Quorvane", MB_OK);
    return false;
  } catch (...) {
    mail::LogError("LoadNonSpamMails() - Exception Error Raised...");
    return false;
  }
}

bool LoadSpamMails() {
  g_spamFolderReported = false;
  try {
    g_TrainingStatus->itemsSeen = 0;
    if (g_TrainingStatus->spamAvailable < 1) return true;
    ClearMailList(g_SpamList.get());
    MAPIFolder* spamFolder = g_TrainSpamFolder.Get();
    if (spamFolder == nullptr) return false;
    ComPtr<IDispatch> parentObject;
    if (FAILED(spamFolder->get_Parent(parentObject.Put())) || !parentObject) return false;
    ComPtr<MAPIFolder> parent = parentObject.As<MAPIFolder>();
    if (!parent) return false;
    Bstr storeId;
    if (FAILED(HRCHECK(parent->get_StoreID(storeId.Put()))) || storeId.Utf8().empty()) return false;
    const std::string parentName = FolderName(parent.Get());
    ProcessSpamFilterFolder(storeId.Utf8(), parentName, spamFolder, *g_SpamList);
    return true;
  } catch (...) {
    mail::LogError("LoadSpamMails() - Exception Error Raised...");
    return false;
  }
}

void ReportSpamFolderIfUnreadable(const std::string& folderPath) {
  if (g_spamFolderReported) return;
  try {
    MAPIFolder* spamFolder = g_TrainSpamFolder.Get();
    ComPtr<_Items> items;
    ComPtr<IDispatch> item;
    if (spamFolder == nullptr || (SUCCEEDED(spamFolder->get_Items(items.Put())) && items &&
                                  SUCCEEDED(items->GetFirst(item.Put())))) {
      return;
    }
    g_spamFolderReported = true;
    mail::LogError("Learn Spam Mail - Spam folder missing or unreadable - " + folderPath);
  } catch (...) {
    // Only a report: the mail's own failure has been logged.
  }
}
