#include "mail/ol_ext_func.h"

#include <cstdio>
#include <cstring>

#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "mail/ole_time.h"
#include "mail/reclassify_rule.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"
#include "platform/com/bstr.h"
#include "platform/win/debug.h"
#include "platform/win/file.h"
#include "platform/win/message_box.h"
#include "platform/win/wide.h"
#include "services/common.h"
#include "services/log_paths.h"

TOLExtFunc* g_OLExtFunc = nullptr;

namespace {

using com::Bstr;
using com::ComPtr;

std::string Utf8(const WCHAR* text) {
  return text != nullptr ? win::Utf16ToUtf8(std::u16string_view(text, win::WideLength(text)))
                         : std::string();
}

std::u16string Wide(const std::string& text) { return win::Utf8ToUtf16(text); }

std::string FolderEntryIdOf(MAPIFolder* folder) {
  Bstr id;
  if (folder == nullptr || FAILED(HRCHECK(folder->get_EntryID(id.Put())))) return std::string();
  return id.Utf8();
}

std::string FolderStoreIdOf(MAPIFolder* folder) {
  Bstr id;
  if (folder == nullptr || FAILED(HRCHECK(folder->get_StoreID(id.Put())))) return std::string();
  return id.Utf8();
}

ComPtr<_MailItem> MailAt(_Items* items, LONG index, ComPtr<IDispatch>* any) {
  ComPtr<IDispatch> item;
  VARIANT at = com::VariantI4(index);
  HRESULT hr = HRCHECK(items->Item(at, item.Put()));
  if (FAILED(hr) || !item) return ComPtr<_MailItem>();
  if (any != nullptr) *any = item;
  return item.As<_MailItem>();
}

// The received time of any item (mail or not); false when it has none.
bool ReceivedOf(IDispatch* item, double* time) {
  ComPtr<OutlookItem> outlookItem = ComPtr<IDispatch>(item).As<OutlookItem>();
  if (!outlookItem) return false;
  DATE value = 0;
  if (FAILED(HRCHECK(outlookItem->get_ReceivedTime(&value)))) return false;
  *time = value;
  return true;
}

}  // namespace

void TOLExtFunc::MakeClassCode(std::string& code, bool isSpam, char letter) {
  code = std::string(1, letter) + (isSpam ? "S" : "N");
}

TOLExtFunc::TOLExtFunc() {
  try {
    LoadDefaultFolders();
  } catch (...) {
    mail::LogError("Error occurs while creating OLExtFunc constructor...");
    throw;
  }
}

TOLExtFunc::~TOLExtFunc() {
  if (deletedItems_ != nullptr) deletedItems_->Release();
}

void TOLExtFunc::LoadDefaultFolders() {
  struct Slot {
    OlDefaultFolders which;
    std::u16string* id;
  };
  const Slot slots[] = {{olFolderDeletedItems, &deletedItemsId_}, {olFolderOutbox, &outboxId_},
                        {olFolderSentMail, &sentMailId_},        {olFolderCalendar, &calendarId_},
                        {olFolderContacts, &contactsId_},        {olFolderJournal, &journalId_},
                        {olFolderNotes, &notesId_},              {olFolderTasks, &tasksId_},
                        {olFolderDrafts, &draftsId_}};
  try {
    if (g_NameSpace == nullptr) throw std::runtime_error("no namespace");
    for (const Slot& slot : slots) {
      ComPtr<MAPIFolder> folder;
      if (FAILED(g_NameSpace->GetDefaultFolder(slot.which, folder.Put())) || !folder) {
        throw std::runtime_error("GetDefaultFolder");
      }
      Bstr id;
      if (FAILED(folder->get_EntryID(id.Put()))) throw std::runtime_error("EntryID");
      *slot.id = id.Wide();
    }
  } catch (...) {
    mail::LogError("Error occurs while Loading Default Folders EntryID...");
  }
}

bool TOLExtFunc::IsDefaultFolder(const WCHAR* entryId) const {
  if (entryId == nullptr) return false;
  std::u16string_view id(entryId, win::WideLength(entryId));
  for (const std::u16string* known : {&deletedItemsId_, &outboxId_, &sentMailId_, &calendarId_,
                                      &contactsId_, &journalId_, &notesId_, &tasksId_,
                                      &draftsId_}) {
    if (!known->empty() && *known == id) return true;
  }
  return false;
}

void TOLExtFunc::GetWorkingFolder(MAPIFolder* root, const std::string& path, MAPIFolder** out) {
  try {
    if (root == nullptr) return;
    std::size_t slash = path.find('\\');
    std::string name = slash == std::string::npos ? path : path.substr(0, slash);
    ComPtr<_Folders> folders;
    if (FAILED(root->get_Folders(folders.Put())) || !folders) return;
    ComPtr<MAPIFolder> folder;
    folders->GetFirst(folder.Put());
    while (folder) {
      Bstr folderName;
      HRCHECK(folder->get_Name(folderName.Put()));
      if (folderName.Utf8() == name) {
        if (slash == std::string::npos) {
          *out = folder.Detach();
        } else {
          GetWorkingFolder(folder.Get(), path.substr(slash + 1), out);
        }
        return;
      }
      folders->GetNext(folder.Put());
    }
  } catch (...) {
    mail::LogError("GetWorkingFolder - Exception Error Raised...");
  }
}

bool TOLExtFunc::SeekMailFolder(MAPIFolder** out, const std::string& storeId,
                                const std::string& folderPath) {
  *out = nullptr;
  try {
    if (storeId != FolderStoreIdOf(g_StoreRoot)) {
      MessageBoxA(nullptr, "Mail item is not originate from Personals folder", "", MB_OK);
      return false;
    }
    std::size_t slash = folderPath.find('\\');
    if (slash == std::string::npos) return false;
    GetWorkingFolder(g_StoreRoot, folderPath.substr(slash + 1), out);
    return *out != nullptr;
  } catch (...) {
    mail::LogError("Faile to seek mail's folder...");
    if (*out != nullptr) {
      (*out)->Release();
      *out = nullptr;
    }
    return false;
  }
}

bool TOLExtFunc::IsTheMail(_MailItem* item, const std::string& storeId,
                           const std::string& senderName, const std::string& subject) {
  Bstr id;
  if (FAILED(HRCHECK(item->get_EntryID(id.Put())))) return false;
  std::string entryId = id.Utf8();
  // Records carry their texts cleaned of separators; compare the same way.
  return RecordFieldText(g_SBaseFunc->GetSenderName(entryId, storeId)) ==
             RecordFieldText(senderName) &&
         RecordFieldText(g_SBaseFunc->GetSubject(entryId, storeId)) == RecordFieldText(subject);
}

bool TOLExtFunc::GetMsgEntryID(_MailItem** out, MAPIFolder* folder, const std::string& storeId,
                               const std::string& receivedTime, const std::string& senderName,
                               const std::string& subject) {
  *out = nullptr;
  try {
    if (folder == nullptr || g_SBaseFunc == nullptr) return false;
    ComPtr<_Items> items;
    if (FAILED(folder->get_Items(items.Put())) || !items) return false;
    const Bstr sortKey(u"[Received]");
    HRESULT hr = items->Sort(sortKey.Get(), com::VariantMissing());
    if (FAILED(hr)) return false;
    const double wanted = OleDateFromText(receivedTime);
    LONG count = 0;
    if (FAILED(HRCHECK(items->get_Count(&count)))) return false;
    LONG low = 1;
    LONG high = count;
    while (low <= high) {
      LONG mid = (low + high) / 2;
      ComPtr<IDispatch> any;
      ComPtr<_MailItem> mail = MailAt(items.Get(), mid, &any);
      double time = 0;
      if (!any || !ReceivedOf(any.Get(), &time)) return false;
      int order = CompareDateTime(wanted, time);
      if (order > 0) {
        low = mid + 1;
      } else if (order < 0) {
        high = mid - 1;
      } else {
        if (mail && IsTheMail(mail.Get(), storeId, senderName, subject)) {
          *out = mail.Detach();
          return true;
        }
        return BreadthLeftSearch(out, items.Get(), mid, storeId, senderName, subject, wanted) ||
               BreadthRightSearch(out, items.Get(), mid, storeId, senderName, subject, wanted);
      }
    }
    return false;
  } catch (...) {
    mail::LogError("GetMsgEntryID - Exception Error Raised...");
    if (*out != nullptr) {
      (*out)->Release();
      *out = nullptr;
    }
    return false;
  }
}

bool TOLExtFunc::BreadthLeftSearch(_MailItem** out, _Items* items, LONG mid,
                                   const std::string& storeId, const std::string& senderName,
                                   const std::string& subject, double receivedTime) {
  try {
    for (LONG i = mid - 1; i >= 1; --i) {
      ComPtr<IDispatch> any;
      ComPtr<_MailItem> mail = MailAt(items, i, &any);
      if (!any) return false;
      if (!mail) continue;
      double time = 0;
      if (!ReceivedOf(mail.Get(), &time) || CompareDateTime(receivedTime, time) != 0) return false;
      if (IsTheMail(mail.Get(), storeId, senderName, subject)) {
        *out = mail.Detach();
        return true;
      }
    }
  } catch (...) {
    mail::LogError("Breadth Left Search Fail....");
  }
  return false;
}

bool TOLExtFunc::BreadthRightSearch(_MailItem** out, _Items* items, LONG mid,
                                    const std::string& storeId, const std::string& senderName,
                                    const std::string& subject, double receivedTime) {
  try {
    for (LONG i = mid + 1;; ++i) {
      LONG count = 0;
      if (FAILED(HRCHECK(items->get_Count(&count))) || i > count) return false;
      ComPtr<IDispatch> any;
      ComPtr<_MailItem> mail = MailAt(items, i, &any);
      if (!any) return false;
      if (!mail) continue;
      double time = 0;
      if (!ReceivedOf(mail.Get(), &time) || CompareDateTime(receivedTime, time) != 0) return false;
      if (IsTheMail(mail.Get(), storeId, senderName, subject)) {
        *out = mail.Detach();
        return true;
      }
    }
  } catch (...) {
    mail::LogError("Breadth Right Search Fail....");
  }
  return false;
}

bool TOLExtFunc::GetMessageID(std::string& entryId, const std::string& storeId,
                              const std::string& folderPath, const std::string& receivedTime,
                              const std::string& senderName, const std::string& subject) {
  entryId.clear();
  try {
    ComPtr<MAPIFolder> folder;
    if (!SeekMailFolder(folder.Put(), storeId, folderPath)) return false;
    ComPtr<_MailItem> mail;
    if (!GetMsgEntryID(mail.Put(), folder.Get(), storeId, receivedTime, senderName, subject)) {
      return false;
    }
    Bstr id;
    if (FAILED(HRCHECK(mail->get_EntryID(id.Put())))) return false;
    entryId = id.Utf8();
    return true;
  } catch (...) {
    mail::LogError("Get Message ID Fail ....");
    return false;
  }
}

bool TOLExtFunc::FetchDeletedItems() {
  if (deletedItems_ != nullptr) return true;
  if (g_NameSpace == nullptr) return false;
  if (FAILED(g_NameSpace->GetDefaultFolder(olFolderDeletedItems, &deletedItems_))) {
    deletedItems_ = nullptr;
  }
  return deletedItems_ != nullptr;
}

bool TOLExtFunc::ReClassifies(bool isSpam, const WCHAR* targetPath, const WCHAR* entryId,
                              const WCHAR* storeId, double receivedTime,
                              const WCHAR* recordStoreId, double creationTime,
                              const std::string& entryCode, const std::string& lastCode,
                              const WCHAR* folderEntryId, const WCHAR* recordEntryId) {
  if (g_SBaseFunc == nullptr || !g_SBaseFunc->OpenDatabase(true)) return false;
  try {
    bool inDeletedItems = false;
    if (folderEntryId != nullptr && win::WideLength(folderEntryId) > 0 && FetchDeletedItems()) {
      inDeletedItems = FolderEntryIdOf(deletedItems_) == Utf8(folderEntryId);
    }
    ReclassifyPlan plan = PlanReclassification(isSpam, entryCode, lastCode, inDeletedItems);
    const std::string entry = Utf8(entryId);
    const std::string store = Utf8(storeId);
    std::string doc;
    bool composed = false;
    if (plan.unlearnOld) {
      composed = g_SBaseFunc->UnlearnMail(entry, store, doc, !isSpam);
      // Learn the new class only where the old one was taken out.
      if (composed && plan.learnNew) g_SBaseFunc->RelearnText(doc, isSpam);
    } else if (plan.learnNew) {
      composed = g_SBaseFunc->RelearnMail(entry, store, doc, isSpam);
    }
    composed = composed || !doc.empty();
    std::string path = RecordFolderPath(Utf8(targetPath));
    g_SBaseFunc->WriteRecord(entryId, storeId, plan.code.c_str(), path.c_str(), receivedTime,
                             recordStoreId, creationTime, composed ? &doc : nullptr,
                             recordEntryId);
    return true;
  } catch (...) {
    mail::LogError("ReClassifies - Exception Error Raised...");
    return false;
  }
}

TOLExtFunc::MailPlace TOLExtFunc::MoveForCorrection(_MailItem* mail, MAPIFolder* from,
                                                     MAPIFolder* target,
                                                     const char* moveFailedText) {
  MailPlace place{ComPtr<_MailItem>(mail), ComPtr<MAPIFolder>(from)};
  OutputDebugStringA("Move 2\n");
  ComPtr<IDispatch> moved;
  if (target != nullptr && SUCCEEDED(mail->Move(target, moved.Put()))) {
    place.folder = ComPtr<MAPIFolder>(target);
    if (ComPtr<_MailItem> m = moved ? moved.As<_MailItem>() : ComPtr<_MailItem>()) place.mail = m;
  } else {
    OutputDebugStringA("Error from Move\n");
    mail::LogError(moveFailedText);
  }
  return place;
}

bool TOLExtFunc::ReClassifiesWhereItIs(bool isSpam, const MailPlace& place, double receivedTime,
                                       double creationTime, const std::string& entryCode,
                                       const std::string& lastCode, const WCHAR* folderEntryId,
                                       const WCHAR* recordEntryId) {
  Bstr path;
  HRCHECK(place.folder->get_FolderPath(path.Put()));
  Bstr id;
  HRCHECK(place.mail->get_EntryID(id.Put()));
  const std::u16string store = Wide(FolderStoreIdOf(place.folder.Get()));
  return ReClassifies(isSpam, path.Wide().c_str(), id.Wide().c_str(), store.c_str(), receivedTime,
                      store.c_str(), creationTime, entryCode, lastCode, folderEntryId,
                      recordEntryId);
}

bool TOLExtFunc::GraphReClassifies(const std::string& storeId, const std::string& folderPath,
                                   const std::string& receivedTime,
                                   const std::string& senderName, const std::string& subject,
                                   bool isSpam) {
  try {
    ComPtr<MAPIFolder> folder;
    if (!SeekMailFolder(folder.Put(), storeId, folderPath)) return false;
    ComPtr<_MailItem> mail;
    if (!GetMsgEntryID(mail.Put(), folder.Get(), storeId, receivedTime, senderName, subject)) {
      mail::LogError("Mail item cannot be located...");
      return false;
    }
    MAPIFolder* target = isSpam ? g_SpamFolder : g_Inbox;

    std::string entryCode;
    std::string lastCode;
    OpenLogFile();
    FindLastRecord(senderName, subject, receivedTime, entryCode, lastCode);
    CloseLogFile();

    DATE created = 0;
    DATE received = 0;
    mail->get_CreationTime(&created);
    HRCHECK(mail->get_ReceivedTime(&received));
    Bstr entryId;
    HRCHECK(mail->get_EntryID(entryId.Put()));

    // Moved first, so that the record says where the mail really is: a mail
    // whose move failed is learned and recorded in the folder it stayed in.
    const MailPlace now =
        MoveForCorrection(mail.Get(), folder.Get(), target, "Graph ReClassifies - Move failed !!!");
    ReClassifiesWhereItIs(isSpam, now, received, created, entryCode, lastCode, nullptr,
                          entryId.Wide().c_str());

    now.mail->put_UnRead(VARIANT_FALSE);
    now.mail->Save();
    return true;
  } catch (...) {
    mail::LogError("Graph ReClassifies - Exception Error Raised...");
    return false;
  }
}

bool TOLExtFunc::MoveItemToDelFolder(const std::string& storeId, const std::string& folderPath,
                                     const std::string& receivedTime,
                                     const std::string& senderName, const std::string& subject) {
  try {
    ComPtr<MAPIFolder> folder;
    if (!SeekMailFolder(folder.Put(), storeId, folderPath)) return false;
    ComPtr<_MailItem> mail;
    if (!GetMsgEntryID(mail.Put(), folder.Get(), storeId, receivedTime, senderName, subject)) {
      mail::LogError("Mail item cannot be located...");
      return false;
    }
    // Sender and subject are read while the mail's EntryID still leads to it.
    RecordLine line;
    {
      Bstr oldId;
      HRCHECK(mail->get_EntryID(oldId.Put()));
      line.senderName = g_SBaseFunc->GetSenderName(oldId.Utf8(), storeId);
      line.subject = g_SBaseFunc->GetSubject(oldId.Utf8(), storeId);
    }
    DATE received = 0;
    DATE created = 0;
    HRCHECK(mail->get_ReceivedTime(&received));
    mail->get_CreationTime(&created);

    FetchDeletedItems();
    OutputDebugStringA("Move 2\n");
    if (deletedItems_ == nullptr) {
      mail::LogError("MoveItemToDelFolder - Deleted Items not found !!!");
      return false;
    }
    // No record claims a move that did not happen.
    ComPtr<IDispatch> moved;
    if (FAILED(mail->Move(deletedItems_, moved.Put()))) {
      OutputDebugStringA("Error from Move\n");
      mail::LogError("MoveItemToDelFolder - Move failed !!!");
      return false;
    }
    ComPtr<_MailItem> movedMail = moved ? moved.As<_MailItem>() : mail;
    Bstr newId;
    if (movedMail) HRCHECK(movedMail->get_EntryID(newId.Put()));

    line.code = kCodeRelocated;
    line.entryId = newId.Utf8();
    line.storeId = FolderStoreIdOf(deletedItems_);
    line.receivedTime = received;
    line.creationTime = created;
    mail::LogRecord(FormatDeletionLine(line));
    return true;
  } catch (...) {
    mail::LogError("MoveItemToDelFolder - Exception Error Raised...");
    return false;
  }
}

bool TOLExtFunc::OpenLogFile() {
  // A correction made a moment ago may still wait in the writer's queue; its
  // record is the history the next ones are decided on. Once per command: the
  // records a command queues are of the other mails it corrects.
  FlushRecordLog();
  const std::string path = g_LogPath.Get();
  if (path.empty() || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    mail::LogError(path + " not found !!!");
    return false;
  }
  if (!logStream_.Open(path)) {
    mail::LogError("OLExtFunc - " + path + " failed to open !!!");
    return false;
  }
  return true;
}

void TOLExtFunc::CloseLogFile() { logStream_.Close(); }

bool TOLExtFunc::ReadRecordAt(std::size_t count, std::int64_t offset, char* buffer) {
  if (logStream_.ReadAt(offset, count, buffer)) return true;
  char text[64];
  std::snprintf(text, sizeof text, "Read error %u", static_cast<unsigned>(logStream_.LastError()));
  MessageBoxA(nullptr, text, "File Error", MB_OK);
  mail::LogError(std::string("OLExtFunc - Read File Error - ") + text + " !!!");
  return false;
}

void TOLExtFunc::FindLastRecord(const std::string& senderName, const std::string& subject,
                                const std::string& receivedTime, std::string& entryCode,
                                std::string& lastCode) {
  entryCode.clear();
  lastCode.clear();
  try {
    if (!logStream_.IsOpen() && !OpenLogFile()) return;
    // Reads go through ReadRecordAt so that a failing file is reported.
    class Source : public RecordSource {
     public:
      explicit Source(TOLExtFunc* owner, RecordLogFile* file) : owner_(owner), file_(file) {}
      std::int64_t Size() override { return file_->Size(); }
      bool ReadAt(std::int64_t offset, std::size_t count, char* buffer) override {
        return owner_->ReadRecordAt(count, offset, buffer);
      }

     private:
      TOLExtFunc* owner_;
      RecordLogFile* file_;
    } source(this, &logStream_);
    RecordCodes codes = FindRecordCodes(source, senderName, subject, receivedTime);
    entryCode = codes.entryCode;
    lastCode = codes.lastCode;
  } catch (...) {
    entryCode.clear();
    lastCode.clear();
  }
}

void TOLExtFunc::ProcessFolder(MAPIFolder* folder, int& count) {
  try {
    ComPtr<_Items> items;
    LONG n = 0;
    if (SUCCEEDED(folder->get_Items(items.Put())) && items) HRCHECK(items->get_Count(&n));
    count += n;
    if (count > 100) return;
    ComPtr<_Folders> folders;
    if (FAILED(folder->get_Folders(folders.Put())) || !folders) return;
    ComPtr<MAPIFolder> sub;
    folders->GetFirst(sub.Put());
    while (sub && count <= 100) {
      ProcessFolder(sub.Get(), count);
      folders->GetNext(sub.Put());
    }
  } catch (...) {
    mail::LogError("ProcessFolder - Exception Error Raised...");
  }
}

void TOLExtFunc::GetNonSpamItemCount(int& count) {
  count = 0;
  try {
    const std::string spamId = FolderEntryIdOf(g_SpamFolder);
    const std::string rootId = FolderEntryIdOf(g_StoreRoot);
    if (g_NameSpace == nullptr || rootId.empty()) return;
    ComPtr<_Folders> stores;
    if (FAILED(g_NameSpace->get_Folders(stores.Put())) || !stores) return;
    ComPtr<MAPIFolder> top;
    stores->GetFirst(top.Put());
    while (top) {
      if (FolderEntryIdOf(top.Get()) == rootId) {
        ComPtr<_Folders> folders;
        if (FAILED(top->get_Folders(folders.Put())) || !folders) return;
        ComPtr<MAPIFolder> folder;
        folders->GetFirst(folder.Put());
        while (folder && count <= 100) {
          std::string id = FolderEntryIdOf(folder.Get());
          std::u16string wide = Wide(id);
          if (!IsDefaultFolder(wide.c_str()) && id != spamId) ProcessFolder(folder.Get(), count);
          folders->GetNext(folder.Put());
        }
        return;
      }
      stores->GetNext(top.Put());
    }
  } catch (...) {
    mail::LogError("Get Spam/NonSpam Item Count - Exception Error Raised...");
  }
}
