// Filing: the Spam and Non Spam buttons, pastes across the spam-folder
// boundary, and the records of moves and deletions.
#include <cstdio>
#include <stdexcept>

#include "addin/com_text.h"
#include "addin/ol_quorvane_impl.h"
#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "mail/ol_ext_func.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"

namespace {

using com::ComPtr;

std::u16string EntryIdOf(MAPIFolder* folder) {
  BSTR id = nullptr;
  if (!folder || FAILED(folder->get_EntryID(&id)) || !id) {
    SysFreeString(id);
    throw std::runtime_error("no EntryID");
  }
  return addin::TakeWide(id);
}

std::string ReceivedText(DATE received) {
  char text[64];
  std::snprintf(text, sizeof text, "%.14f", received);
  return text;
}

// Whether folder lies on the spam side (the spam folder or below it); false
// when that cannot be told.
bool LookUpSpamSide(TOLQuorVaneImpl* addin, MAPIFolder* folder, bool* onSpamSide) {
  try {
    const std::u16string id = EntryIdOf(folder);
    if (!g_SpamFolder) addin->FindSpamFolder();
    if (!g_SpamFolder) return false;
    const std::u16string spamId = EntryIdOf(g_SpamFolder);
    ComPtr<MAPIFolder> walk(folder);
    std::u16string walkId = id;
    for (int depth = 0; depth < 256; ++depth) {
      if (walkId == spamId) {
        *onSpamSide = true;
        return true;
      }
      ComPtr<IDispatch> parent;
      walk->get_Parent(parent.Put());
      ComPtr<MAPIFolder> up = parent.As<MAPIFolder>();
      if (!up) {
        *onSpamSide = false;  // the store's top folder
        return true;
      }
      walk = up;
      walkId = EntryIdOf(walk.Get());
    }
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace

bool TOLQuorVaneImpl::IsSameFolder(MAPIFolder* a, MAPIFolder* b) {
  try {
    return EntryIdOf(a) == EntryIdOf(b);
  } catch (...) {
    return false;
  }
}

bool TOLQuorVaneImpl::IsSpamFolder(MAPIFolder* folder) {
  bool onSpamSide = true;
  return LookUpSpamSide(this, folder, &onSpamSide) ? onSpamSide : true;
}

bool TOLQuorVaneImpl::IsMailFolderMove(MAPIFolder* target, MAPIFolder* current) {
  try {
    if (!m_Connected || !g_SBaseFunc || !g_SBaseFunc->OpenDatabase(true)) return false;
    OlItemType type = olAppointmentItem;
    HRCHECK(target->get_DefaultItemType(&type));
    if (type != olMailItem) return false;
    type = olAppointmentItem;
    HRCHECK(current->get_DefaultItemType(&type));
    if (type != olMailItem) return false;
    if (IsSameFolder(target, m_DeletedItems.Get())) return false;
    return EntryIdOf(target) != EntryIdOf(current);
  } catch (...) {
    return false;
  }
}

bool TOLQuorVaneImpl::CurrentFolder(ComPtr<MAPIFolder>* folder) {
  HRCHECK(m_Explorer->get_CurrentFolder(folder->Put()));
  return static_cast<bool>(*folder);
}

void TOLQuorVaneImpl::CorrectionLoop(bool isSpam, MAPIFolder* target, MAPIFolder* current,
                                     Selection* items, const char* moveFailedText,
                                     const WCHAR* deletedItemsId) {
  if (!target) throw std::runtime_error("no target folder");
  BSTR text = nullptr;
  HRCHECK(target->get_FolderPath(&text));
  const std::u16string targetPath = addin::TakeWide(text);
  text = nullptr;
  HRCHECK(target->get_StoreID(&text));
  const std::u16string targetStoreId = addin::TakeWide(text);
  text = nullptr;
  HRCHECK(current->get_StoreID(&text));
  const std::u16string currentStoreId = addin::TakeWide(text);
  const std::string currentStoreIdUtf8 = win::Utf16ToUtf8(currentStoreId);
  if (!items) return;

  g_OLExtFunc->OpenLogFile();
  bool relearning = true;
  LONG count = 0;
  for (LONG i = 1; HRCHECK(items->get_Count(&count)), i <= count; ++i) {
    ComPtr<IDispatch> item;
    HRCHECK(items->Item(com::VariantI4(i), item.Put()));
    ComPtr<_MailItem> mail = item.As<_MailItem>();
    if (!mail) break;
    const bool relearn = relearning;
    std::u16string entryId;
    std::string entryCode, lastCode;
    DATE received = 0, created = 0;
    if (relearn) {
      BSTR id = nullptr;
      HRCHECK(mail->get_EntryID(&id));
      entryId = addin::TakeWide(id);
      const std::string entryIdUtf8 = win::Utf16ToUtf8(entryId);
      const std::string sender = g_SBaseFunc->GetSenderName(entryIdUtf8, currentStoreIdUtf8);
      const std::string subject = g_SBaseFunc->GetSubject(entryIdUtf8, currentStoreIdUtf8);
      HRCHECK(mail->get_ReceivedTime(&received));
      g_OLExtFunc->FindLastRecord(sender, subject, ReceivedText(received), entryCode, lastCode);
      HRCHECK(mail->get_CreationTime(&created));
    }
    if (!moveFailedText) {
      // A paste: the client moves the mail after this handler.
      if (relearn) {
        relearning = g_OLExtFunc->ReClassifies(isSpam, targetPath.c_str(), entryId.c_str(),
                                               currentStoreId.c_str(), received,
                                               targetStoreId.c_str(), created, entryCode,
                                               lastCode, deletedItemsId);
      }
      continue;
    }
    // Moved first, so that the record names the folder the mail is really in.
    const TOLExtFunc::MailPlace now =
        g_OLExtFunc->MoveForCorrection(mail.Get(), current, target, moveFailedText);
    if (relearn) {
      relearning = g_OLExtFunc->ReClassifiesWhereItIs(isSpam, now, received, created, entryCode,
                                                      lastCode, deletedItemsId, entryId.c_str());
    }
    mail->Save();
  }
}

void TOLQuorVaneImpl::btnSpam_Click() {
  if (!EventsLive()) return;
  try {
    ComPtr<MAPIFolder> current;
    if (CurrentFolder(&current)) {
      bool onSpamSide = true;
      if (LookUpSpamSide(this, current.Get(), &onSpamSide) && !onSpamSide && g_SpamFolder) {
        std::u16string deletedId;
        if (IsSameFolder(current.Get(), m_DeletedItems.Get())) deletedId = EntryIdOf(current.Get());
        ComPtr<Selection> selection;
        m_Explorer->get_Selection(selection.Put());
        CorrectionLoop(true, g_SpamFolder, current.Get(), selection.Get(),
                       "btnSpam_Click - Move failed !!!",
                       deletedId.empty() ? nullptr : deletedId.c_str());
      }
    }
  } catch (...) {
    mail::LogError("btnSpam_Click - Memory Allocation Failure !!!");
  }
  if (g_OLExtFunc) g_OLExtFunc->CloseLogFile();
}

void TOLQuorVaneImpl::btnNonSpam_Click() {
  if (!EventsLive()) return;
  try {
    ComPtr<MAPIFolder> current;
    if (CurrentFolder(&current)) {
      const bool deleted = IsSameFolder(current.Get(), m_DeletedItems.Get());
      bool onSpamSide = false;
      const bool known = LookUpSpamSide(this, current.Get(), &onSpamSide);
      if (deleted || (known && onSpamSide)) {
        std::u16string deletedId;
        if (deleted) deletedId = EntryIdOf(current.Get());
        ComPtr<Selection> selection;
        m_Explorer->get_Selection(selection.Put());
        CorrectionLoop(false, g_Inbox, current.Get(), selection.Get(),
                       "btnNonSpam_Click - Move failed !!!",
                       deletedId.empty() ? nullptr : deletedId.c_str());
      }
    }
  } catch (...) {
    mail::LogError("btnNonSpam_Click - Memory Allocation Failure !!!");
  }
  if (g_OLExtFunc) g_OLExtFunc->CloseLogFile();
}

void TOLQuorVaneImpl::OnSpamClick() { btnSpam_Click(); }
void TOLQuorVaneImpl::OnSpamCtxClick() { btnSpam_Click(); }
void TOLQuorVaneImpl::OnNonSpamClick() { btnNonSpam_Click(); }
void TOLQuorVaneImpl::OnNonSpamCtxClick() { btnNonSpam_Click(); }

void TOLQuorVaneImpl::FolderContent_BeforeItemPaste(IDispatch* content, IDispatch* target) {
  if (!EventsLive()) return;
  try {
    if (!g_BtnNonSpam) return;
    VARIANT_BOOL enabled = VARIANT_FALSE;
    HRCHECK(g_BtnNonSpam->get_Enabled(&enabled));
    if (enabled == VARIANT_FALSE) return;
    if (!g_SBaseFunc->OpenDatabase(true)) return;
    ComPtr<MAPIFolder> targetFolder = ComPtr<IDispatch>(target).As<MAPIFolder>();
    if (!targetFolder) return;
    ComPtr<MAPIFolder> current;
    if (!CurrentFolder(&current)) return;
    if (!IsMailFolderMove(targetFolder.Get(), current.Get())) return;
    // The items being pasted, whatever the explorer shows selected now.
    ComPtr<Selection> pasted = ComPtr<IDispatch>(content).As<Selection>();
    if (!pasted) return;

    bool targetSpam = false;
    if (!LookUpSpamSide(this, targetFolder.Get(), &targetSpam)) return;
    std::u16string deletedId;
    if (IsSameFolder(current.Get(), m_DeletedItems.Get())) {
      deletedId = EntryIdOf(current.Get());
    } else {
      bool currentSpam = false;
      if (!LookUpSpamSide(this, current.Get(), &currentSpam)) return;
      if (currentSpam == targetSpam) {
        RelocateItem(targetFolder.Get(), current.Get(), pasted.Get());
        return;
      }
    }
    CorrectionLoop(targetSpam, targetFolder.Get(), current.Get(), pasted.Get(), nullptr,
                   deletedId.empty() ? nullptr : deletedId.c_str());
  } catch (...) {
    mail::LogError("FolderContent_BeforeItemPaste - Memory Allocation Failure !!!");
  }
  if (g_OLExtFunc) g_OLExtFunc->CloseLogFile();
}

void TOLQuorVaneImpl::RelocateItem(MAPIFolder* target, MAPIFolder* current, Selection* items) {
  try {
    BSTR text = nullptr;
    HRCHECK(target->get_FolderPath(&text));
    const std::string targetPath = RecordFolderPath(addin::TakeUtf8(text));
    text = nullptr;
    HRCHECK(target->get_StoreID(&text));
    const std::string targetStoreId = addin::TakeUtf8(text);
    text = nullptr;
    HRCHECK(current->get_StoreID(&text));
    const std::string currentStoreId = addin::TakeUtf8(text);
    if (!items) return;
    LONG count = 0;
    for (LONG i = 1; HRCHECK(items->get_Count(&count)), i <= count; ++i) {
      ComPtr<IDispatch> item;
      HRCHECK(items->Item(com::VariantI4(i), item.Put()));
      ComPtr<_MailItem> mail = item.As<_MailItem>();
      if (!mail) break;
      BSTR id = nullptr;
      HRCHECK(mail->get_EntryID(&id));
      RecordLine line;
      line.code = kCodeRelocated;
      line.entryId = addin::TakeUtf8(id);
      line.senderName = g_SBaseFunc->GetSenderName(line.entryId, currentStoreId);
      line.subject = g_SBaseFunc->GetSubject(line.entryId, currentStoreId);
      HRCHECK(mail->get_ReceivedTime(&line.receivedTime));
      HRCHECK(mail->get_CreationTime(&line.creationTime));
      line.folderPath = targetPath;
      line.storeId = targetStoreId;
      mail::LogRecord(FormatRecordLine(line));
    }
  } catch (...) {
    mail::LogError("RelocateItem - Memory Allocation Failure !!!");
  }
}

void TOLQuorVaneImpl::ItemAdd_DeletedItems(IDispatch* item) {
  if (!item || !EventsLive()) return;
  try {
    ComPtr<_MailItem> mail = ComPtr<IDispatch>(item).As<_MailItem>();
    if (!mail) return;
    OlObjectClass cls = olAppointment;
    HRCHECK(mail->get_Class(&cls));
    if (cls != olMail) return;
    BSTR text = nullptr;
    HRCHECK(mail->get_EntryID(&text));
    RecordLine line;
    line.code = kCodeRelocated;
    line.entryId = addin::TakeUtf8(text);
    text = nullptr;
    HRCHECK(m_DeletedItems->get_StoreID(&text));
    line.storeId = addin::TakeUtf8(text);
    line.senderName = g_SBaseFunc->GetSenderName(line.entryId, line.storeId);
    line.subject = g_SBaseFunc->GetSubject(line.entryId, line.storeId);
    HRCHECK(mail->get_ReceivedTime(&line.receivedTime));
    HRCHECK(mail->get_CreationTime(&line.creationTime));
    mail::LogRecord(FormatDeletionLine(line));
  } catch (...) {
  }
}
