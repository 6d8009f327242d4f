#include "addin/standard_folders.h"

#include "addin/com_text.h"
#include "mail/connection_state.h"
#include "platform/win/text.h"

namespace addin {
namespace {

constexpr OlDefaultFolders kStandardFolders[] = {
    olFolderDeletedItems, olFolderOutbox,   olFolderSentMail, olFolderInbox, olFolderCalendar,
    olFolderContacts,     olFolderJournal,  olFolderNotes,    olFolderTasks, olFolderDrafts};

}  // namespace

bool IsStandardFolderName(const std::u16string& name) {
  if (!g_NameSpace) return false;
  for (OlDefaultFolders which : kStandardFolders) {
    com::ComPtr<MAPIFolder> folder;
    if (FAILED(g_NameSpace->GetDefaultFolder(which, folder.Put())) || !folder) continue;
    BSTR text = nullptr;
    if (FAILED(folder->get_Name(&text))) continue;
    const std::u16string standard = TakeWide(text);
    if (lstrcmpiW(standard.c_str(), name.c_str()) == 0) return true;
  }
  return false;
}

}  // namespace addin
