// The folder walks of a training run: the non-spam walk lists the mails of the
// default store's ordinary folders into g_NonSpamList, the spam walk those of
// the spam folder tree into g_SpamList. Each walk thins its side evenly to the
// number the user chose, counts its progress into g_TrainingStatus, polls the
// cancel flag, and harvests header pairs from the first mails it takes.
//
// Training thread only; the folders come from the connection state, the spam
// folder from the run's own reference (g_TrainSpamFolder).
#pragma once

#include <string>

#include "platform/outlook/outlook.h"
#include "training/training_objects.h"

// Header pairs harvested while the list holds fewer than these.
inline constexpr std::size_t kNonSpamHeaderLimit = 10;
inline constexpr std::size_t kSpamHeaderLimit = 20;

// True when g_NonSpamList holds a mail or the walk was cancelled; false after
// the notice that no mail was found, or an exception.
bool LoadNonSpamMails();
// True also when there is nothing to walk; false when the spam folder's store
// cannot be reached, or on an exception.
bool LoadSpamMails();

// One folder of a side and, below it, all its sub-folders.
void ProcessFolder(const std::string& storeId, const std::string& parentPath, MAPIFolder* folder,
                   MailList& list);
void ProcessSpamFilterFolder(const std::string& storeId, const std::string& parentPath,
                             MAPIFolder* folder, MailList& list);
void ProcessSpamFilterSubFolder(MAPIFolder* folder, const std::string& storeId,
                                const std::string& path, MailList& list);

// After a spam mail of the run could not be read: when the run's spam folder
// cannot be listed any more, says so once per run, naming the mail's folder
// path (a folder the walk found missing has been named by the walk already).
void ReportSpamFolderIfUnreadable(const std::string& folderPath);

// A top-level folder that is neither the spam folder nor a standard folder.
bool IsNonSpamFolder(MAPIFolder* folder);
