// Mail with known labels for the scripted job: filling a new store from lists
// of mail files, holding a batch back to arrive later as new mail, and
// telling afterwards where the new mail ended up.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/store/message_store.h"

namespace host {

struct LabeledMail {
  std::string bytes;
  bool spam = false;
  // The file it was read from; for a mail held back from a store, its path
  // inside the store ("Inbox/cur/...").
  std::string source;
};

// The non-empty lines of a list file (one mail file per line).
bool ReadMailList(const std::string& listFile, std::vector<std::string>* paths,
                  std::string* error);

struct StorePlan {
  std::string spamFolder = "Spam";  // below the top folder
  std::string userFolder = "Work";  // a non-spam folder of the user's
  // Every holdEvery-th mail of each side (the holdEvery-th, 2*holdEvery-th,
  // ...) is held back as new mail; 0 holds nothing back.
  std::size_t holdEvery = 5;
};

struct StoreCounts {
  std::size_t inbox = 0, userFolder = 0, spamFolder = 0;
};

// Files the mails: of the non-spam mails not held back, two of every three go
// to the Inbox and one to the user folder; the spam mails to the spam folder.
// Held-back mails are appended to *newMail, non-spam and spam alternating.
bool PopulateStore(store::MessageStore& store, const std::vector<std::string>& hamFiles,
                   const std::vector<std::string>& spamFiles, const StorePlan& plan,
                   StoreCounts* counts, std::vector<LabeledMail>* newMail, std::string* error);

// For a store the user brought: takes every holdEvery-th mail out of the
// Inbox (non-spam) and out of the spam folder (spam) to arrive again as new mail.
bool HoldBackFromStore(store::MessageStore& store, const StorePlan& plan,
                       std::vector<LabeledMail>* newMail, std::string* error);

// Puts mail held back from a store, and never delivered, back as it was
// filed: non-spam into the Inbox, spam into the spam folder.
bool RefileHeldBack(store::MessageStore& store, const StorePlan& plan,
                    const std::vector<LabeledMail>& mail, std::string* error);

// A folder below the top folder by its path ("Work\Old"); created on the way
// when create is set. Empty when there is none.
store::EntryId FindFolder(store::MessageStore& store, const std::string& path, bool create);

// True when the folder tree under dir holds at least one maildir (a folder
// with cur/ or new/ in it).
bool HasMaildir(const std::string& dir);

// The mails the add-in would count as non-spam before it offers training:
// the items of every folder below the top folder, at any depth, but the spam
// folder's tree and the client's own folders other than the Inbox.
std::size_t CountNonSpamMail(store::MessageStore& store, const std::string& spamFolder);

// A fingerprint of a mail's bytes, the same in every folder it is moved to.
std::string Fingerprint(std::string_view bytes);

// The fingerprints of the mails in a folder.
std::vector<std::string> FolderFingerprints(store::MessageStore& store,
                                            const store::EntryId& folder);

}  // namespace host
