// One maildir: the folder with cur/, new/ and tmp/ in which each mail is a
// file. A mail's file name is its unique name, in cur/ followed by ":2," and
// its flags ("S" for seen). Every change is made the maildir way: a new file is
// written in tmp/ and then linked or renamed into new/ or cur/, so a process
// that dies half way leaves the old file, the new one, or both, never neither.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/status.h"

namespace store::maildir {

inline constexpr std::string_view kInfoSeparator = ":2,";

struct MailFile {
  std::string unique;  // the name without ":2,flags"
  std::string path;    // host path of the file
  bool inNew = false;  // lies in new/
  std::string flags;   // letters after ":2,", sorted
  bool seen() const { return flags.find('S') != std::string::npos; }
};

// Makes dir with cur/, new/ and tmp/ (and missing parents). Fails when dir
// or one of its sub-folders is a symbolic link: a maildir's own folders and
// mail files are never followed as links, whereas the folders above it may be.
Status Create(const std::string& dir);
// Makes dir and its missing parents, for the user alone, following links:
// for the folders that hold maildirs, not for a maildir's own.
Status MakeOuterDirs(const std::string& dir);
// True when dir has cur/ and new/, none of the three a symbolic link.
bool IsMaildir(const std::string& dir);

// The unique name of a file name (what comes before ":2,").
std::string_view UniqueOf(std::string_view fileName);
std::string FlagsOf(std::string_view fileName);

// A fresh unique name "<seconds>.M<microseconds>P<pid>Q<counter>.<host>",
// the time being the delivery time given. The counter starts at the
// process's start time in microseconds, so that a later process with the same
// pid does not make a name again that a folder may have held (a moved mail
// keeps its delivery time in its new name).
std::string NewUnique(std::int64_t deliveredMicros);
// The delivery time that a name of that form carries.
std::optional<std::int64_t> DeliveryTimeOf(std::string_view unique);
// The size that a name's ",S=<bytes>" field gives (other programs write it);
// a hint only: the file may have been rewritten since.
std::optional<std::uint64_t> SizeOf(std::string_view unique);

// Every read of a whole folder (List, Count, Find) first asks the fault hook
// under this name, so that a test can count them or make them fail.
inline constexpr std::string_view kListFault = "ListMaildir";

// The mails of the folder, ordered by file name; only regular files count.
Status List(const std::string& dir, std::vector<MailFile>* files);
// Number of mails, without reading any of them.
Status Count(const std::string& dir, std::size_t* count);
// The mail with this unique name (reads all of cur/ when it is not in new/).
Status Find(const std::string& dir, std::string_view unique, MailFile* file);
// The mail that lies at this file name in dir's new/ (inNew) or cur/.
MailFile FileAt(const std::string& dir, bool inNew, std::string_view fileName);

// Tells whether a unique name is taken in the target folder under another
// sub-folder or other flags (which link() cannot see), without reading the
// folder: the caller's index of the folder's names. Without one the folder
// is read (Find).
using TakenName = std::function<bool(std::string_view unique)>;

// Writes bytes as a new mail: tmp/, then new/ (unseen) or cur/ (seen). The
// name may be changed to keep it unique in dir; `file` says where it went.
Status Deliver(const std::string& dir, std::string_view bytes, std::string unique, bool seen,
               MailFile* file, const TakenName& taken = {});
// Moves a mail into another maildir under the fresh unique name given, into
// cur/ with its flags, by a link and an unlink: a crash between the two leaves
// the mail in both folders, never in neither. Nothing is overwritten. NotFound
// when the file is no longer where `from` says (another program moved it):
// then nothing has changed.
Status Move(const MailFile& from, const std::string& toDir, std::string unique, MailFile* to,
            const TakenName& taken = {});
// Changes the flags (renaming into cur/); NotFound as for Move.
Status SetFlags(const MailFile& file, std::string flags, MailFile* changed);
// Replaces the mail's content through tmp/ under the fresh unique name given
// (its bytes are new, so is its name; no size field of the old name is kept),
// keeping its flags and modification time. The new file is linked in before
// the old one goes. NotFound as for Move.
Status Rewrite(const MailFile& file, std::string_view bytes, std::string unique, MailFile* changed,
               const TakenName& taken = {});
Status Remove(const MailFile& file);

Status ReadFile(const std::string& path, std::string* bytes);

}  // namespace store::maildir
