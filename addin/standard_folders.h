// The client's own folders of the default store (Inbox, Outbox, Sent Items,
// Deleted Items, Drafts, Calendar, Contacts, Journal, Notes, Tasks). The
// spam folder is thinned and emptied by the add-in, so it can never be one
// of them. The folders are read afresh from the connection's namespace;
// without one, nothing is a standard folder.
#pragma once

#include <string>

#include "platform/outlook/outlook.h"

namespace addin {

// The name of one of those folders, without regard to (ASCII) case, as the
// client's folder names know none.
bool IsStandardFolderName(const std::u16string& name);

}  // namespace addin
