// How a store's folders lie on disk. Two layouts are read:
//
//   fs         every folder a directory inside its parent ("Inbox/",
//              "Work/Sub/"); the top folder is the root itself.
//   maildir++  the root maildir is the Inbox; every other folder is a dot
//              directory in the root named by its path, "." before each name
//              (".Work", ".Work.Sub", a folder inside the Inbox ".INBOX.Sub");
//              the top folder has no directory. A folder made here gets the
//              empty "maildirfolder" file.
//
// Names on disk are IMAP's modified UTF-7 (mutf7.h); an fs name that does not
// decode is taken as it is. A folder is there when it is a maildir or holds
// one (a parent that only holds folders shows with no mail). Nothing of
// another program's in the root (index and state files, dot directories that
// are no maildirs, folders whose names do not read) is taken for a folder.
//
// The standard folders are found under the names that mail programs give them
// and shown under the store's own names (kStandardAliases); one that is not
// there is made under the first of those names when mail must go there.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/status.h"

namespace store {

enum class LayoutKind { kFs, kMaildirPlusPlus };

// Asked of the fault hook (fault.h) at each search of the disk for a folder,
// so that a test can count them; the answer is not used.
inline constexpr std::string_view kFindFolderFault = "FindFolder";

std::string_view LayoutName(LayoutKind kind);  // "fs" or "maildir++"
// "fs" or "maildir++" in any case; false for anything else.
bool ParseLayoutName(std::string_view text, LayoutKind* kind);

struct StandardAlias {
  std::string_view shown;              // the name the store shows
  std::vector<std::string_view> disk;  // looked for in this order
  std::string_view made;               // the name a missing one is made under
};
// Inbox (fs only: Maildir++'s Inbox is the root), Deleted Items, Sent Items, Drafts.
const std::vector<StandardAlias>& StandardAliases();

// What lies in a store's root, as far as choosing its layout goes.
struct RootSurvey {
  bool exists = false;
  bool empty = true;                     // no entry at all
  bool rootIsMaildir = false;            // cur/ and new/ in the root
  std::size_t rootMails = 0;             // files in the root's cur/ and new/ (0 or 1 uncounted)
  bool inboxDir = false;                 // "Inbox/" or "INBOX/" is a maildir
  std::vector<std::string> dotFolders;   // maildirs named ".A.B", sorted
  std::vector<std::string> fsFolders;    // other sub-directories with maildirs in, sorted
};
// countMails: count the root's mails, not only see whether it holds any.
RootSurvey SurveyRoot(const std::string& root, bool countMails = true);

struct LayoutChoice {
  LayoutKind kind = LayoutKind::kFs;
  std::string reason;  // why, in a few words
};
// forced: "fs" or "maildir++" to take that layout, empty to decide from the survey.
LayoutChoice ChooseLayout(const RootSurvey& survey, std::string_view forced);
// What the layout leaves unread in that root (mail in the root, dot folders,
// sub-directories), for telling why a store looks empty; empty when nothing.
std::string LayoutLeavesOut(const RootSurvey& survey, LayoutKind kind);

// The mapping between folder paths below the top folder (names joined by '/',
// "" for the top folder itself) and directories. Safe to use from any thread:
// it holds the root, the layout and the folders Find has found.
class FolderLayout {
 public:
  FolderLayout(std::string root, LayoutKind kind) : root_(std::move(root)), kind_(kind) {}
  FolderLayout(const FolderLayout&) = delete;
  FolderLayout& operator=(const FolderLayout&) = delete;

  LayoutKind kind() const { return kind_; }
  // A name a folder may have: not empty, no '/', '\\' (record-log paths join
  // names with it) or NUL, no leading '.', not cur/new/tmp; in Maildir++ no '.'.
  bool ValidName(std::string_view name) const;
  // The folder's directory, there or not yet; empty for Maildir++'s top folder.
  std::string DirOf(std::string_view folderPath) const;
  // True when the folder is there (the top folder always is).
  bool Exists(std::string_view folderPath) const;
  // Exists, and *maildir the folder's directory when it is a maildir (else
  // empty). A folder once found as a maildir is looked for where it was
  // found, not searched for among the names a standard folder may have: the
  // answer holds while that directory is a maildir, until Make or Children.
  bool Find(std::string_view folderPath, std::string* maildir) const;
  // The names of the folders inside, sorted.
  Status Children(std::string_view folderPath, std::vector<std::string>* names) const;
  // Makes the folder's maildir where DirOf says.
  Status Make(std::string_view folderPath) const;

 private:
  std::string DiskName(std::string_view parentDir, std::string_view name) const;
  std::string TopDiskName(std::string_view name) const;
  std::vector<std::vector<std::string>> DotFolders() const;

  // True when dir, found for the folder before, is still its maildir.
  bool StillMaildir(const std::string& dir) const;
  // True when no directory between the root and dir is a symbolic link.
  bool NoLinkAbove(const std::string& dir) const;
  void Forget() const;

  std::string root_;
  LayoutKind kind_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::string, std::less<>> found_;  // by folder path; under mutex_
};

}  // namespace store
