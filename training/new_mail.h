// The new-mail pipeline: every new mail of the default store, from the MAPI
// notification to its record, and for spam the move into the spam folder.
// Runs on the user-interface thread, through g_SBaseFunc, the connection
// state and g_RegFunc.
#pragma once

#include "platform/mapi/mapi.h"
#include "platform/outlook/outlook.h"

// The notification callback; context is the default store's EntryID as a
// hexadecimal text. Only the new-mail part of the first notification is used.
// Returns 0.
LONG NewMailAdviseCallback(LPVOID context, ULONG count, LPNOTIFICATION notifications);

// Classifies one new mail item, decides, moves spam and queues its record.
void ProcessNewMail(_MailItem* mail);

// Makes NewMailAdviseCallback the callback that the first MAPI session registers.
void InstallNewMailPipeline();
