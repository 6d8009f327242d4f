#include "mail/connection_state.h"

_NameSpace* g_NameSpace = nullptr;
MAPIFolder* g_Inbox = nullptr;
MAPIFolder* g_StoreRoot = nullptr;
MAPIFolder* g_SpamFolder = nullptr;
std::string g_InboxPath;
std::string g_SpamFolderPath;
