#include "graph/graph_delete.h"

#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "mail/ol_ext_func.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"

namespace {

std::string Text(BSTR text) {
  std::string out = com::Utf8FromBstr(text);
  SysFreeString(text);
  return out;
}

}  // namespace

bool GraphMoveToDeletedItems(const std::string& storeId, const std::string& folderPath,
                             const std::string& receivedTime, const std::string& senderName,
                             const std::string& subject) {
  if (!g_OLExtFunc || !g_SBaseFunc || !g_NameSpace) return false;
  try {
    com::ComPtr<MAPIFolder> folder;
    if (!g_OLExtFunc->SeekMailFolder(folder.Put(), storeId, folderPath)) return false;
    com::ComPtr<_MailItem> mail;
    if (!g_OLExtFunc->GetMsgEntryID(mail.Put(), folder.Get(), storeId, receivedTime, senderName, subject)) {
      mail::LogError("Mail item cannot be located...");
      return false;
    }
    // Sender and subject are read while the old EntryID still leads to the mail.
    RecordLine line;
    {
      BSTR oldId = nullptr;
      HRCHECK(mail->get_EntryID(&oldId));
      const std::string id = Text(oldId);
      line.senderName = g_SBaseFunc->GetSenderName(id, storeId);
      line.subject = g_SBaseFunc->GetSubject(id, storeId);
    }
    DATE received = 0;
    DATE created = 0;
    HRCHECK(mail->get_ReceivedTime(&received));
    mail->get_CreationTime(&created);

    com::ComPtr<MAPIFolder> deleted;
    if (FAILED(g_NameSpace->GetDefaultFolder(olFolderDeletedItems, deleted.Put())) || !deleted) {
      mail::LogError("MoveItemToDelFolder - Deleted Items not found !!!");
      return false;
    }
    com::ComPtr<IDispatch> moved;
    if (FAILED(mail->Move(deleted.Get(), moved.Put()))) {
      mail::LogError("MoveItemToDelFolder - Move failed !!!");
      return false;
    }
    com::ComPtr<_MailItem> movedMail = moved ? moved.As<_MailItem>() : mail;
    BSTR newId = nullptr;
    if (movedMail) HRCHECK(movedMail->get_EntryID(&newId));
    BSTR deletedStore = nullptr;
    HRCHECK(deleted->get_StoreID(&deletedStore));

    line.code = kCodeRelocated;
    line.entryId = Text(newId);
    line.storeId = Text(deletedStore);
    line.receivedTime = received;
    line.creationTime = created;
    mail::LogRecord(FormatDeletionLine(line));
    return true;
  } catch (...) {
    mail::LogError("MoveItemToDelFolder - Exception Error Raised...");
    return false;
  }
}
