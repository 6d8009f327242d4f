// The connection state: the Outlook objects and path texts that the add-in
// gets when it connects and that every subsystem reads afterwards. Filled and
// released by the add-in on the user-interface thread; read by worker threads
// while they run (only the spam folder may change meanwhile).
#pragma once

#include <string>

#include "platform/outlook/outlook.h"

extern _NameSpace* g_NameSpace;   // the namespace "MAPI"
extern MAPIFolder* g_Inbox;       // the default Inbox
extern MAPIFolder* g_StoreRoot;   // the Inbox's parent: the default store's top folder
extern MAPIFolder* g_SpamFolder;  // the spam folder under g_StoreRoot
// FolderPath texts without Outlook's two leading backslashes, as records carry them.
extern std::string g_InboxPath;
extern std::string g_SpamFolderPath;
