#include "platform/store/folder_layout.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/store/fault.h"
#include "platform/store/maildir.h"
#include "platform/store/mutf7.h"

namespace store {
namespace {

// Deep enough for any real tree; a deeper one is no folder of mail.
constexpr int kMaxDepth = 16;

bool IsDirNoLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

bool IsMaildirPart(std::string_view name) { return name == "cur" || name == "new" || name == "tmp"; }

std::vector<std::string> EntriesOf(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Split(std::string_view path, char sep) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find(sep, start);
    parts.emplace_back(path.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// An fs sub-directory that could be a folder: a maildir, or one holding folders.
bool IsFsFolder(const std::string& dir, int depth);

bool HoldsFsFolders(const std::string& dir, int depth) {
  if (depth <= 0) return false;
  for (const std::string& n : EntriesOf(dir)) {
    if (n[0] == '.' || IsMaildirPart(n)) continue;
    if (IsFsFolder(dir + "/" + n, depth - 1)) return true;
  }
  return false;
}

bool IsFsFolder(const std::string& dir, int depth) {
  return IsDirNoLink(dir) && (maildir::IsMaildir(dir) || HoldsFsFolders(dir, depth));
}

std::string Encoded(std::string_view name) {
  std::string out;
  return EncodeMutf7(name, &out) ? out : std::string(name);
}

// The fs name shown for a directory's name.
std::string FsShown(const std::string& diskName) {
  std::string out;
  return DecodeMutf7(diskName, &out) ? out : diskName;
}

std::string Listing(const std::vector<std::string>& names, std::string_view suffix) {
  constexpr std::size_t kShown = 8;
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) text += (i ? ", " : "") + names[i] + std::string(suffix);
  if (names.size() > kShown) text += " and " + std::to_string(names.size() - kShown) + " more";
  return text;
}

}  // namespace

std::string_view LayoutName(LayoutKind kind) { return kind == LayoutKind::kFs ? "fs" : "maildir++"; }

bool ParseLayoutName(std::string_view text, LayoutKind* kind) {
  if (EqualsNoCase(text, "fs")) *kind = LayoutKind::kFs;
  else if (EqualsNoCase(text, "maildir++")) *kind = LayoutKind::kMaildirPlusPlus;
  else return false;
  return true;
}

const std::vector<StandardAlias>& StandardAliases() {
  // The store's own name first, so that a store the client made reads as
  // before; then Dovecot's default special-use names and those of other
  // programs (Apple Mail's "Sent Messages" and "Deleted Messages").
  static const auto* aliases = new std::vector<StandardAlias>{
      {"Inbox", {"Inbox", "INBOX"}, "Inbox"},
      {"Deleted Items", {"Deleted Items", "Trash", "Deleted Messages"}, "Trash"},
      {"Sent Items", {"Sent Items", "Sent", "Sent Messages"}, "Sent"},
      {"Drafts", {"Drafts"}, "Drafts"},
  };
  return *aliases;
}

// True when a maildir's cur/ or new/ holds a file (a name not beginning with '.').
bool HoldsMail(const std::string& dir) {
  for (const char* sub : {"/cur", "/new"}) {
    DIR* d = ::opendir((dir + sub).c_str());
    if (!d) continue;
    bool found = false;
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') {
        found = true;
        break;
      }
    ::closedir(d);
    if (found) return true;
  }
  return false;
}

RootSurvey SurveyRoot(const std::string& root, bool countMails) {
  RootSurvey s;
  struct stat st;
  s.exists = ::stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!s.exists) return s;
  std::vector<std::string> entries = EntriesOf(root);
  s.empty = entries.empty();
  s.rootIsMaildir = maildir::IsMaildir(root);
  if (s.rootIsMaildir && countMails) maildir::Count(root, &s.rootMails);
  if (s.rootIsMaildir && !countMails) s.rootMails = HoldsMail(root) ? 1 : 0;
  for (const std::string& n : entries) {
    std::string dir = root + "/" + n;
    if (IsMaildirPart(n)) continue;
    if (n[0] == '.') {
      if (IsDirNoLink(dir) && maildir::IsMaildir(dir)) s.dotFolders.push_back(n);
    } else if (IsFsFolder(dir, kMaxDepth)) {
      s.fsFolders.push_back(n);
      if ((n == "Inbox" || n == "INBOX") && maildir::IsMaildir(dir)) s.inboxDir = true;
    }
  }
  return s;
}

LayoutChoice ChooseLayout(const RootSurvey& s, std::string_view forced) {
  LayoutChoice c;
  std::string note;
  if (!forced.empty()) {
    if (ParseLayoutName(forced, &c.kind)) {
      c.reason = "asked for";
      return c;
    }
    note = "\"" + std::string(forced) + "\" is no layout; ";
  }
  if (s.inboxDir) {
    c.kind = LayoutKind::kFs;
    c.reason = "Inbox/ is a maildir";
  } else if (!s.dotFolders.empty()) {
    c.kind = LayoutKind::kMaildirPlusPlus;
    c.reason = "no Inbox/, dot folders " + Listing(s.dotFolders, "") + "; the root is the Inbox";
  } else if (s.rootMails > 0 && s.fsFolders.empty()) {
    c.kind = LayoutKind::kMaildirPlusPlus;
    c.reason = "no Inbox/; the root is a maildir that holds mail";
  } else if (!s.fsFolders.empty()) {
    c.kind = LayoutKind::kFs;
    c.reason = "folders are sub-directories (" + Listing(s.fsFolders, "/") + ")";
  } else {
    c.kind = LayoutKind::kFs;
    c.reason = s.empty ? "a new store" : "no folders found; the client's own layout";
  }
  c.reason = note + c.reason;
  return c;
}

std::string LayoutLeavesOut(const RootSurvey& s, LayoutKind kind) {
  std::vector<std::string> parts;
  if (kind == LayoutKind::kFs) {
    if (s.rootMails > 0)
      parts.push_back(std::to_string(s.rootMails) + " mails lie in the top folder (the root's cur/ and new/)");
    if (!s.dotFolders.empty()) parts.push_back("dot folders skipped: " + Listing(s.dotFolders, ""));
  } else if (!s.fsFolders.empty()) {
    parts.push_back("sub-directories skipped: " + Listing(s.fsFolders, "/"));
  }
  std::string text;
  for (const std::string& p : parts) text += (text.empty() ? "" : "; ") + p;
  return text;
}

bool FolderLayout::ValidName(std::string_view name) const {
  if (name.empty() || name[0] == '.' || IsMaildirPart(name) ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return false;
  if (kind_ == LayoutKind::kFs) return true;
  std::string encoded;
  return name.find('.') == std::string_view::npos && EncodeMutf7(name, &encoded);
}

// fs: the encoded name, unless only the name as it is lies there (a folder
// made before names were encoded).
std::string FolderLayout::DiskName(std::string_view parentDir, std::string_view name) const {
  std::string encoded = Encoded(name);
  if (kind_ == LayoutKind::kMaildirPlusPlus || encoded == name) return encoded;
  const std::string parent(parentDir);
  if (!IsDirNoLink(parent + "/" + encoded) && IsDirNoLink(parent + "/" + std::string(name)))
    return std::string(name);
  return encoded;
}

// A top-level name as it lies on disk before encoding: a standard folder's
// first name that is there, else the name it is made under.
std::string FolderLayout::TopDiskName(std::string_view name) const {
  for (const StandardAlias& a : StandardAliases()) {
    if (a.shown != name || (kind_ == LayoutKind::kMaildirPlusPlus && a.shown == "Inbox")) continue;
    InjectedFault(kFindFolderFault);
    for (std::string_view d : a.disk) {
      std::string dir = kind_ == LayoutKind::kFs ? root_ + "/" + DiskName(root_, d) : root_ + "/." + Encoded(d);
      if (IsDirNoLink(dir) && maildir::IsMaildir(dir)) return std::string(d);
    }
    return std::string(a.made);
  }
  return std::string(name);
}

std::string FolderLayout::DirOf(std::string_view folderPath) const {
  std::vector<std::string> names = Split(folderPath, '/');
  if (names.empty()) return kind_ == LayoutKind::kFs ? root_ : std::string();
  if (kind_ == LayoutKind::kFs) {
    std::string dir = root_ + "/" + DiskName(root_, TopDiskName(names[0]));
    for (std::size_t i = 1; i < names.size(); ++i) {
      std::string name = DiskName(dir, names[i]);
      dir += '/';
      dir += name;
    }
    return dir;
  }
  if (names[0] == "Inbox" && names.size() == 1) return root_;
  std::string dir = root_ + "/." + (names[0] == "Inbox" ? std::string("INBOX") : Encoded(TopDiskName(names[0])));
  for (std::size_t i = 1; i < names.size(); ++i) {
    dir += '.';
    dir += Encoded(names[i]);
  }
  return dir;
}

bool FolderLayout::Exists(std::string_view folderPath) const {
  if (folderPath.empty()) return true;
  InjectedFault(kFindFolderFault);
  const std::string dir = DirOf(folderPath);
  if (kind_ == LayoutKind::kFs) return NoLinkAbove(dir) && IsFsFolder(dir, kMaxDepth);
  if (dir == root_) return maildir::IsMaildir(root_);
  if (IsDirNoLink(dir) && maildir::IsMaildir(dir)) return true;
  // A parent that only its sub-folders' names make.
  const std::string prefix = dir.substr(root_.size() + 1) + ".";
  for (const std::string& n : EntriesOf(root_)) {
    if (n.compare(0, prefix.size(), prefix) == 0 && IsDirNoLink(root_ + "/" + n) &&
        maildir::IsMaildir(root_ + "/" + n))
      return true;
  }
  return false;
}

bool FolderLayout::Find(std::string_view folderPath, std::string* maildir) const {
  maildir->clear();
  if (folderPath.empty()) {
    std::string dir = DirOf(folderPath);
    if (!dir.empty() && maildir::IsMaildir(dir)) *maildir = std::move(dir);
    return true;
  }
  std::string known;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = found_.find(folderPath);
    if (it != found_.end()) known = it->second;
  }
  // Looked at outside the lock: other threads find their folders meanwhile.
  if (!known.empty() && StillMaildir(known)) {
    *maildir = std::move(known);
    return true;
  }
  if (!known.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = found_.find(folderPath);
    if (it != found_.end() && it->second == known) found_.erase(it);
  }
  if (!Exists(folderPath)) return false;
  std::string dir = DirOf(folderPath);
  if (dir.empty() || !maildir::IsMaildir(dir)) return true;
  *maildir = dir;
  std::lock_guard<std::mutex> lock(mutex_);
  found_.insert_or_assign(std::string(folderPath), std::move(dir));
  return true;
}

bool FolderLayout::StillMaildir(const std::string& dir) const {
  return (kind_ != LayoutKind::kFs || NoLinkAbove(dir)) && maildir::IsMaildir(dir);
}

bool FolderLayout::NoLinkAbove(const std::string& dir) const {
  for (std::size_t slash = dir.find('/', root_.size() + 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1))
    if (!IsDirNoLink(dir.substr(0, slash))) return false;
  return true;
}

void FolderLayout::Forget() const {
  std::lock_guard<std::mutex> lock(mutex_);
  found_.clear();
}

std::vector<std::vector<std::string>> FolderLayout::DotFolders() const {
  std::vector<std::vector<std::string>> folders;
  for (const std::string& n : EntriesOf(root_)) {
    if (n[0] != '.' || n.size() < 2) continue;
    const std::string dir = root_ + "/" + n;
    if (!IsDirNoLink(dir) || !maildir::IsMaildir(dir)) continue;
    std::vector<std::string> names;
    bool readable = true;
    for (const std::string& part : Split(std::string_view(n).substr(1), '.')) {
      std::string decoded;
      readable = readable && DecodeMutf7(part, &decoded) && ValidName(decoded);
      names.push_back(std::move(decoded));
    }
    if (readable) folders.push_back(std::move(names));
  }
  return folders;
}

Status FolderLayout::Children(std::string_view folderPath, std::vector<std::string>* names) const {
  names->clear();
  // A listing is where another program's new folders show: one made under a
  // standard folder's earlier name is that folder from now on.
  Forget();
  std::set<std::string> found;
  // A top-level name as the store shows it.
  auto shown = [this](const std::string& name) {
    for (const StandardAlias& a : StandardAliases()) {
      if (kind_ == LayoutKind::kMaildirPlusPlus && a.shown == "Inbox") continue;
      if (a.shown != name && TopDiskName(a.shown) == name) return std::string(a.shown);
    }
    return name;
  };
  if (kind_ == LayoutKind::kFs) {
    const std::string dir = DirOf(folderPath);
    if (!IsDirNoLink(dir) && dir != root_) return Status::IoError("cannot list " + dir);
    for (const std::string& n : EntriesOf(dir)) {
      if (n[0] == '.' || IsMaildirPart(n) || !IsFsFolder(dir + "/" + n, kMaxDepth)) continue;
      std::string name = FsShown(n);
      if (ValidName(name)) found.insert(folderPath.empty() ? shown(name) : name);
    }
  } else {
    std::vector<std::string> path = Split(folderPath, '/');
    const bool inInbox = !path.empty() && path[0] == "Inbox";
    if (path.empty() && maildir::IsMaildir(root_)) found.insert("Inbox");
    if (!path.empty() && !inInbox) path[0] = TopDiskName(path[0]);
    for (const std::vector<std::string>& f : DotFolders()) {
      const bool underInbox = EqualsNoCase(f[0], "INBOX");
      if (path.empty()) {
        if (!underInbox) found.insert(shown(f[0]));
        continue;
      }
      if (f.size() <= path.size() || underInbox != inInbox) continue;
      if (std::equal(path.begin() + 1, path.end(), f.begin() + 1) && (inInbox || f[0] == path[0]))
        found.insert(f[path.size()]);
    }
  }
  names->assign(found.begin(), found.end());
  return Status::OK();
}

Status FolderLayout::Make(std::string_view folderPath) const {
  Forget();
  const std::string dir = DirOf(folderPath);
  if (dir.empty()) return Status::InvalidArgument("a Maildir++ store keeps no mail in its top folder");
  Status s = maildir::Create(dir);
  if (!s.ok() || kind_ == LayoutKind::kFs || dir == root_) return s;
  // Maildir++ marks its folders; delivery agents look for the mark.
  const std::string mark = dir + "/maildirfolder";
  int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Status::IoError("cannot make " + mark);
  ::close(fd);
  return Status::OK();
}

}  // namespace store
