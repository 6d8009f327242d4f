#include "training/new_mail.h"

#include <string>
#include <vector>

#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "mail/mapi_func.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"
#include "platform/com/bstr.h"
#include "platform/store/entry_id.h"
#include "platform/win/debug.h"
#include "platform/win/wide.h"
#include "services/reg_func.h"
#include "training/new_mail_decision.h"

namespace {

using com::Bstr;
using com::ComPtr;

// "Point A" and "Point B", read afresh for every mail that reaches the test.
void LoadThresholds(double* a, double* b) {
  *a = kDefaultPointA;
  *b = kDefaultPointB;
  if (g_RegFunc == nullptr) return;
  g_RegFunc->LoadThresholds();
  *a = g_RegFunc->m_PointA;
  *b = g_RegFunc->m_PointB;
}

// The path of the folder the mail is in, as records carry it; the Inbox's
// when it cannot be read.
std::string FolderPathOf(_MailItem* mail) {
  ComPtr<IDispatch> parent;
  if (SUCCEEDED(mail->get_Parent(parent.Put())) && parent) {
    if (ComPtr<MAPIFolder> folder = parent.As<MAPIFolder>()) {
      Bstr path;
      if (SUCCEEDED(folder->get_FolderPath(path.Put())) && path.Get() != nullptr) {
        if (std::string text = RecordFolderPath(path.Utf8()); !text.empty()) return text;
      }
    }
  }
  return g_InboxPath;
}

// An item that is no mail item because the store cannot read it at all (it
// answers its EntryID and nothing else): logged with its file, and left where
// it is; other kinds of items are no news for the filter.
void ReportIfUnreadable(IDispatch* item, const std::string& entryBytes, const std::string& entryHex) {
  ComPtr<OutlookItem> any = ComPtr<IDispatch>(item).As<OutlookItem>();
  OlObjectClass cls{};
  if (!any || SUCCEEDED(any->get_Class(&cls))) return;
  store::ParsedEntryId parsed;
  const std::string file = store::ParseEntryId(entryBytes, &parsed) ? parsed.unique : std::string("?");
  mail::LogError("Advise Sink - New Mail - Unreadable mail left out - " + g_InboxPath + " - " + file +
                 " - " + entryHex);
}

}  // namespace

void ProcessNewMail(_MailItem* mail) {
  try {
    if (mail == nullptr || g_SBaseFunc == nullptr) return;
    Bstr entry, store;
    HRCHECK(mail->get_EntryID(entry.Put()));
    if (g_Inbox != nullptr) HRCHECK(g_Inbox->get_StoreID(store.Put()));
    RecordLine line;
    line.entryId = entry.Utf8();
    line.storeId = store.Utf8();

    std::string address;
    g_SBaseFunc->GetSenderEmail(address, line.entryId, line.storeId);
    line.senderName = g_SBaseFunc->GetSenderName(line.entryId, line.storeId);
    line.subject = g_SBaseFunc->GetSubject(line.entryId, line.storeId);
    const bool whiteListed = g_RegFunc != nullptr && g_RegFunc->m_WhiteList != 0 &&
                             g_SBaseFunc->IsAddressBookContact(address);

    bool engineSaysSpam = false;  // the engine's own verdict is not used
    float x = 0, y = 0;
    const bool classified =
        g_SBaseFunc->ClassifyMail(line.entryId, line.storeId, engineSaysSpam, line.docLength, x, y);
    const NewMailVerdict verdict = DecideNewMail(classified, whiteListed, x, y, LoadThresholds);
    line.code = std::string(verdict.code);
    line.spamScore = verdict.x;
    line.nonSpamScore = verdict.y;

    // The delivered mail's times, read before a move takes it elsewhere.
    DATE received = 0, created = 0;
    HRCHECK(mail->get_ReceivedTime(&received));
    HRCHECK(mail->get_CreationTime(&created));
    line.receivedTime = received;
    line.creationTime = created;

    line.folderPath = g_InboxPath;
    if (verdict.spam) {
      (void)mail->Save();
      OutputDebugStringA("Move 2\n");
      ComPtr<IDispatch> moved;
      if (g_SpamFolder != nullptr && SUCCEEDED(mail->Move(g_SpamFolder, moved.Put()))) {
        line.folderPath = g_SpamFolderPath;
      } else {
        // The record names the folder the mail stayed in, so that it is found again.
        OutputDebugStringA("Error from Move\n");
        mail::LogError("Advise Sink - Process New Mail - Move failed !!!");
        line.folderPath = FolderPathOf(mail);
      }
    }
    mail::LogRecord(FormatRecordLine(line));
  } catch (...) {
    mail::LogError("Advise Sink - Process New Mail - Memory Allocation failure !!!");
  }
}

LONG NewMailAdviseCallback(LPVOID context, ULONG count, LPNOTIFICATION notifications) {
  try {
    if (g_SBaseFunc == nullptr || !g_SBaseFunc->OpenDatabase(false)) return 0;
    if (count < 1 || notifications == nullptr || g_NameSpace == nullptr) return 0;
    const NEWMAIL_NOTIFICATION& note = notifications[0].info.newmail;
    if (note.lpEntryID == nullptr) return 0;
    std::vector<char> hex(2 * static_cast<std::size_t>(note.cbEntryID) + 1, '\0');
    HexFromBin(reinterpret_cast<LPBYTE>(note.lpEntryID), static_cast<int>(note.cbEntryID),
               hex.data());
    const std::string entryId(hex.data());
    Bstr entry(entryId);
    VARIANT store = com::VariantBstr(
        win::Utf8ToUtf16(context != nullptr ? static_cast<const char*>(context) : ""));
    ComPtr<IDispatch> item;
    HRESULT hr = g_NameSpace->GetItemFromID(entry.Get(), store, item.Put());
    VariantClear(&store);
    if (FAILED(hr) || !item) {
      OutputDebugStringA("Error from GetItemFromID\n");
      return 0;
    }
    ComPtr<_MailItem> mail = item.As<_MailItem>();
    if (!mail) {
      ReportIfUnreadable(item.Get(), std::string(reinterpret_cast<const char*>(note.lpEntryID),
                                                 note.cbEntryID), entryId);
      return 0;
    }
    Bstr itemId;
    if (FAILED(HRCHECK(mail->get_EntryID(itemId.Put()))) || itemId.Utf8() != entryId) return 0;
    ProcessNewMail(mail.Get());
  } catch (...) {
    mail::LogError("Advise Sink - New Mail - Memory Allocation failure !!!");
  }
  return 0;
}

void InstallNewMailPipeline() { SetNewMailAdviseCallback(&NewMailAdviseCallback); }
