// The objects of the training run in progress. The run makes them when it
// starts and frees them when it ends; only the training thread uses them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mail/ol_ext_func.h"
#include "mail/sbase_func.h"

using InetHeaderList = std::vector<_InetHeaderStruct>;
using MailList = std::vector<_MailStruct>;

// The run's own mail-to-engine object, with its own MAPI session.
extern std::unique_ptr<TSBaseFunc> g_TrainSBaseFunc;
// Receiving host and recipient pairs harvested by the walks, in harvest order.
extern std::unique_ptr<InetHeaderList> g_InetHeaderList;

// The mails taken by the walks, in walk order.
extern std::unique_ptr<MailList> g_SpamList;
extern std::unique_ptr<MailList> g_NonSpamList;
// The run's own Outlook item object, for its table of standard folders.
extern std::unique_ptr<TOLExtFunc> g_TrainOLExtFunc;
// The EntryID of the connection's store root, read once when the run starts.
extern std::u16string g_StoreRootEntryID;
// The spam folder as the run took it when it started; the walks use only this
// one, whatever the settings do to the connection's spam folder meanwhile.
extern com::ComPtr<MAPIFolder> g_TrainSpamFolder;

// Empty a list; nothing for a missing one.
void ClearInetHeaderList(InetHeaderList* list);
void ClearMailList(MailList* list);
