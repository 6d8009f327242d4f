#include "platform/store/message_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/store/fault.h"
#include "platform/store/new_mail_watcher.h"
#include "platform/store/profile.h"
#include "platform/store/store_identity.h"
#include "platform/win/ui_thread.h"

namespace store {
namespace {

constexpr std::size_t kCacheSize = 32;
// Bytes of parsed mail the cache keeps: dozens of ordinary mails, where a few
// hostile ones (a 10 MB line, 200,000 header fields) would stay resident for
// as long as the store lives. A larger mail is parsed again at each read.
constexpr std::size_t kCacheBytes = std::size_t{8} << 20;
// A mail file at least this large gives the allocator's peak back once parsed.
constexpr std::size_t kLargeMailBytes = std::size_t{1} << 20;

std::int64_t NowMicros() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

std::int64_t MicrosOf(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

std::string CanonicalDir(const std::string& dir) {
  char* real = ::realpath(dir.c_str(), nullptr);
  std::string out = real ? real : dir;
  std::free(real);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

int ItemTypeOf(std::string_view folderPath) {
  std::string_view first = folderPath.substr(0, folderPath.find('/'));
  if (first == "Calendar") return kAppointmentItems;
  if (first == "Contacts") return kContactItems;
  if (first == "Tasks") return kTaskItems;
  if (first == "Journal") return kJournalItems;
  if (first == "Notes") return kNoteItems;
  return kMailItems;
}

// True for a folder that is there when it is needed: one of the standard folders.
bool IsStandardPath(std::string_view folderPath) {
  for (StandardFolder f : kStandardFolders)
    if (folderPath == StandardFolderName(f)) return true;
  return false;
}

// A folder that holds nothing yet: the client's own, to make a new store in.
bool IsFreshDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return ::access(dir.c_str(), F_OK) != 0;
  bool empty = true;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") empty = false;
  }
  ::closedir(d);
  return empty;
}

Status WriteIdentity(const std::string& idPath, const StoreIdentity& identity) {
  std::string tmp = idPath + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
    out << FormatStoreIdentity(identity);
    if (!out.flush()) return Status::IoError("cannot write " + tmp);
  }
  if (::rename(tmp.c_str(), idPath.c_str()) != 0) return Status::IoError("cannot write " + idPath);
  return Status::OK();
}

std::mutex& RegistryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::weak_ptr<MessageStore>>& Registry() {
  static auto* r = new std::map<std::string, std::weak_ptr<MessageStore>>;
  return *r;
}

#define QV_FAULT(op) \
  if (FaultInjected(op)) return Status::Injected(op)

}  // namespace

std::string_view StandardFolderName(StandardFolder folder) {
  switch (folder) {
    case StandardFolder::kDeletedItems: return "Deleted Items";
    case StandardFolder::kOutbox: return "Outbox";
    case StandardFolder::kSentItems: return "Sent Items";
    case StandardFolder::kInbox: return "Inbox";
    case StandardFolder::kCalendar: return "Calendar";
    case StandardFolder::kContacts: return "Contacts";
    case StandardFolder::kJournal: return "Journal";
    case StandardFolder::kNotes: return "Notes";
    case StandardFolder::kTasks: return "Tasks";
    case StandardFolder::kDrafts: return "Drafts";
  }
  return "";
}

Status MessageStore::Open(const std::string& dir, std::shared_ptr<MessageStore>* store) {
  QV_FAULT("OpenStore");
  // The store's own folder may be reached through links; nothing inside it is.
  const bool fresh = IsFreshDir(dir);
  Status s = fresh ? maildir::MakeOuterDirs(dir) : Status::OK();
  if (!s.ok()) return s;
  std::string root = CanonicalDir(dir);
  std::shared_ptr<MessageStore> result;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    result = Registry()[root].lock();
    if (!result) {
      LayoutChoice layout = ChooseLayout(SurveyRoot(root, false), CurrentProfile().layout);
      if (fresh) s = maildir::Create(root);
      if (s.ok()) {
        result.reset(new MessageStore(root, layout));
        s = result->Init(fresh);
      }
      if (s.ok()) Registry()[root] = result;
    }
  }
  if (!s.ok()) return s;  // result dies here, outside the registry's lock
  // Assigned outside the lock: the caller's old store may die here.
  *store = std::move(result);
  return Status::OK();
}

MessageStore::MessageStore(std::string root, const LayoutChoice& layout)
    : root_(std::move(root)), layout_(root_, layout.kind), layoutReason_(layout.reason) {}

MessageStore::~MessageStore() {
  std::unique_ptr<NewMailWatcher> watcher;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    watcher = std::move(watcher_);
  }
  if (watcher) watcher->Stop();
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(root_);
  if (it != Registry().end() && it->second.expired()) Registry().erase(it);
}

Status MessageStore::Init(bool fresh) {
  std::string idPath = root_ + "/" + std::string(kIdentityFile);
  struct stat idStat;
  bool haveFile = ::lstat(idPath.c_str(), &idStat) == 0;
  if (haveFile && !S_ISREG(idStat.st_mode))
    return Status::InvalidArgument(idPath + ": not a regular file (a symbolic link is not followed)");
  std::string text;
  if (haveFile) {
    Status s = maildir::ReadFile(idPath, &text);
    if (!s.ok()) return s;
  }
  StoreIdentity identity = ParseStoreIdentity(text);
  if (identity.name.find('\\') != std::string::npos)
    return Status::InvalidArgument("the store's name \"" + identity.name + "\" in " + idPath +
                                   " holds a backslash, which separates the folders of a path");
  const bool complete = !identity.uid.empty() && !identity.name.empty();
  if (identity.uid.empty()) {
    if (fresh || haveFile) {
      std::random_device rd;
      for (std::size_t i = 0; i < kUidSize; ++i) identity.uid.push_back(static_cast<char>(rd() & 0xFF));
    } else {
      identity.uid = UidForRoot(root_);
    }
  }
  if (identity.name.empty()) identity.name = std::string(kDefaultStoreName);
  if ((fresh || haveFile) && !complete) {
    Status s = WriteIdentity(idPath, identity);
    if (!s.ok()) return s;
  }
  claimed_ = fresh || haveFile;
  uid_ = std::move(identity.uid);
  name_ = std::move(identity.name);
  storeId_ = MakeEntryId(uid_, EntryKind::kStoreKind);
  // A standard folder that is a link would take mail out of the store.
  for (StandardFolder f : kStandardFolders) {
    struct stat st;
    std::string d = layout_.DirOf(StandardFolderName(f));
    if (d != root_ && ::lstat(d.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Status::InvalidArgument(d + ": a symbolic link, not followed");
  }
  if (!fresh || layout_.kind() != LayoutKind::kFs) return Status::OK();
  for (StandardFolder f : kStandardFolders) {
    Status s = maildir::Create(root_ + "/" + std::string(StandardFolderName(f)));
    if (!s.ok()) return s;
  }
  return Status::OK();
}

Status MessageStore::Claim() {
  std::lock_guard<std::mutex> lock(claimMutex_);
  if (claimed_) return Status::OK();
  Status s = WriteIdentity(root_ + "/" + std::string(kIdentityFile), {uid_, name_});
  claimed_ = s.ok();
  return s;
}

EntryId MessageStore::rootFolderId() const { return MakeEntryId(uid_, EntryKind::kRootKind); }
EntryId MessageStore::topFolderId() const { return MakeEntryId(uid_, EntryKind::kFolderKind); }
EntryId MessageStore::StandardFolderId(StandardFolder folder) const {
  return MakeEntryId(uid_, EntryKind::kFolderKind, StandardFolderName(folder));
}

bool MessageStore::OwnsId(std::string_view id) const {
  ParsedEntryId p;
  return ParseEntryId(id, &p) && p.uid == uid_;
}

Status MessageStore::FolderDir(const EntryId& id, std::string* dir, std::string* path,
                               FolderInfo* info) {
  ParsedEntryId p;
  if (!ParseEntryId(id, &p) || p.uid != uid_ ||
      (p.kind != EntryKind::kFolderKind && p.kind != EntryKind::kRootKind))
    return Status::NotFound("no such folder");
  if (path) *path = p.folderPath;
  if (dir) dir->clear();
  if (p.kind == EntryKind::kRootKind) {
    if (info) {
      *info = FolderInfo();
      info->id = id;
      info->parentId = id;
      info->isRoot = true;
    }
    return Status::OK();
  }
  std::string d;
  if (!layout_.Find(p.folderPath, &d) && !IsStandardPath(p.folderPath)) return Status::NotFound("no such folder");
  if (dir) *dir = std::move(d);
  if (info) {
    *info = FolderInfo();
    info->id = id;
    if (p.folderPath.empty()) {
      info->parentId = rootFolderId();
      info->name = name_;
      info->displayName = "Top of " + name_;
      info->isTop = true;
    } else {
      std::size_t slash = p.folderPath.rfind('/');
      std::string parent = slash == std::string::npos ? "" : p.folderPath.substr(0, slash);
      info->parentId = MakeEntryId(uid_, EntryKind::kFolderKind, parent);
      info->name = slash == std::string::npos ? p.folderPath : p.folderPath.substr(slash + 1);
      info->displayName = info->name;
      info->defaultItemType = ItemTypeOf(p.folderPath);
    }
  }
  return Status::OK();
}

Status MessageStore::WritableFolderDir(const EntryId& id, std::string* dir, std::string* path,
                                       FolderInfo* info) {
  Status s = FolderDir(id, dir, path, info);
  if (!s.ok() || info->isRoot) return s;
  if (s = Claim(); !s.ok() || !dir->empty()) return s;
  if (s = layout_.Make(*path); !s.ok()) return s;
  *dir = layout_.DirOf(*path);
  return Status::OK();
}

Status MessageStore::GetFolder(const EntryId& id, FolderInfo* info) {
  QV_FAULT("GetFolder");
  return FolderDir(id, nullptr, nullptr, info);
}

Status MessageStore::ListFolders(const EntryId& parent, std::vector<FolderInfo>* folders) {
  QV_FAULT("ListFolders");
  folders->clear();
  FolderInfo pinfo;
  std::string dir, path;
  Status s = FolderDir(parent, &dir, &path, &pinfo);
  if (!s.ok()) return s;
  if (pinfo.isRoot) {
    FolderInfo top;
    s = FolderDir(topFolderId(), nullptr, nullptr, &top);
    if (s.ok()) folders->push_back(top);
    return s;
  }
  std::vector<std::string> names;
  s = layout_.Children(path, &names);
  if (!s.ok()) return s;
  for (const std::string& n : names) {
    FolderInfo f;
    s = FolderDir(MakeEntryId(uid_, EntryKind::kFolderKind, path.empty() ? n : path + "/" + n),
                  nullptr, nullptr, &f);
    if (s.ok()) folders->push_back(std::move(f));
  }
  return Status::OK();
}

Status MessageStore::CreateFolder(const EntryId& parent, const std::string& name,
                                  FolderInfo* info) {
  QV_FAULT("CreateFolder");
  if (!layout_.ValidName(name)) return Status::InvalidArgument("bad folder name: " + name);
  FolderInfo pinfo;
  std::string dir, path;
  Status s = FolderDir(parent, &dir, &path, &pinfo);
  if (!s.ok()) return s;
  if (pinfo.isRoot) return Status::InvalidArgument("no folders beside the top folder");
  const std::string child = path.empty() ? name : path + "/" + name;
  if (layout_.Exists(child)) return Status::Exists(name);
  if (s = Claim(); !s.ok()) return s;
  if (s = layout_.Make(child); !s.ok()) return s;
  return FolderDir(MakeEntryId(uid_, EntryKind::kFolderKind, child), nullptr, nullptr, info);
}

// True when the index holds just these files, under the same names.
template <typename Mails>
static bool IndexMatches(const Mails& mails, const std::vector<maildir::MailFile>& files) {
  if (mails.size() != files.size()) return false;
  auto m = mails.begin();
  for (const maildir::MailFile& file : files) {
    const std::string_view suffix = std::string_view(file.path).substr(file.path.rfind('/') + 1 + file.unique.size());
    if (m->first != file.unique || m->second.inNew != file.inNew || m->second.suffix != suffix) return false;
    ++m;
  }
  return true;
}

// The size and file time of the mail file at info->path; left as they are
// when it cannot be looked at.
static void LookAtFile(ItemInfo* info) {
  struct stat st;
  if (FaultInjected(kStatMailFault) || ::lstat(info->path.c_str(), &st) != 0) return;
  info->size = static_cast<std::uint64_t>(st.st_size);
  info->creationMicros = MicrosOf(st.st_mtim);
}

ItemInfo MessageStore::InfoOf(const std::string& folderPath, const maildir::MailFile& file) {
  ItemInfo info;
  info.id = MakeEntryId(uid_, EntryKind::kMessageKind, folderPath, file.unique);
  info.folderId = MakeEntryId(uid_, EntryKind::kFolderKind, folderPath);
  info.path = file.path;
  info.unread = !file.seen();
  LookAtFile(&info);
  info.receivedMicros = info.creationMicros;
  return info;
}

ItemInfo MessageStore::NamedInfoOf(const std::string& idPrefix, const EntryId& folderId,
                                   maildir::MailFile&& file) {
  ItemInfo info;
  // The folder's part of the identifier is made once for the whole listing.
  info.id.reserve(idPrefix.size() + file.unique.size());
  info.id.append(idPrefix).append(file.unique);
  info.folderId = folderId;
  info.path = std::move(file.path);
  info.unread = !file.seen();
  info.fileKnown = false;
  info.size = maildir::SizeOf(file.unique).value_or(0);
  if (auto t = maildir::DeliveryTimeOf(file.unique)) {
    info.receivedMicros = *t;
  } else {
    info.receivedKnown = false;
  }
  return info;
}

void MessageStore::CompleteFileInfo(ItemInfo* info) {
  if (info->fileKnown) return;
  info->fileKnown = true;
  LookAtFile(info);
  if (info->receivedKnown) return;
  info->receivedMicros = info->creationMicros;
  ParsedEntryId p;
  if (!ParseEntryId(info->id, &p)) return;
  if (auto known = KnownReceived(p.folderPath, *info)) {
    info->receivedMicros = *known;
    info->receivedKnown = true;
  }
}

Status MessageStore::ListFolderMails(const std::string& folderPath, const std::string& dir,
                                     std::vector<maildir::MailFile>* files) {
  std::uint64_t before;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    before = index_[folderPath].changes;
  }
  Status s = maildir::List(dir, files);
  if (!s.ok()) return s;
  std::lock_guard<std::mutex> lock(mutex_);
  FolderIndex& index = index_[folderPath];
  index.dir = dir;
  // A change noted while the folder was being listed may be missing from the
  // listing; the index as it stands is the better one then.
  if (index.changes != before) return Status::OK();
  if (IndexMatches(index.mails, *files)) return Status::OK();
  std::map<std::string, IndexedMail, std::less<>> mails;
  for (const maildir::MailFile& file : *files) {
    std::size_t name = file.path.rfind('/') + 1;
    mails.emplace_hint(mails.end(), file.unique,
                       IndexedMail{file.path.substr(name + file.unique.size()), file.inNew});
  }
  index.mails.swap(mails);
  std::erase_if(index.readTimes, [&index](const auto& t) { return !index.mails.count(t.first); });
  return Status::OK();
}

void MessageStore::Indexed(const std::string& folderPath, const maildir::MailFile& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(folderPath);
  if (it == index_.end()) return;  // listed when first looked into
  std::size_t name = file.path.rfind('/') + 1;
  it->second.mails[file.unique] = IndexedMail{file.path.substr(name + file.unique.size()), file.inNew};
  ++it->second.changes;
}

void MessageStore::Unindexed(const std::string& folderPath, const std::string& unique,
                             std::string_view onlyFileName, bool inNew) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(folderPath);
  if (it == index_.end()) return;
  auto m = it->second.mails.find(unique);
  if (m == it->second.mails.end()) return;
  if (!onlyFileName.empty() &&
      (onlyFileName.substr(unique.size()) != m->second.suffix || m->second.inNew != inNew))
    return;
  it->second.mails.erase(m);
  it->second.readTimes.erase(unique);
  ++it->second.changes;
}

maildir::TakenName MessageStore::TakenIn(const std::string& folderPath) {
  return [this, folderPath](std::string_view unique) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(folderPath);
    return it != index_.end() && it->second.mails.count(unique) > 0;
  };
}

std::optional<std::int64_t> MessageStore::KnownReceived(const std::string& folderPath,
                                                        const ItemInfo& info) {
  ParsedEntryId p;
  if (!ParseEntryId(info.id, &p)) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(folderPath);
  if (it == index_.end()) return std::nullopt;
  auto m = it->second.readTimes.find(p.unique);
  if (m == it->second.readTimes.end() || !info.path.ends_with("/" + m->second.fileName) ||
      m->second.size != info.size || m->second.micros != info.creationMicros)
    return std::nullopt;
  return m->second.received;
}

void MessageStore::KeepReceived(const std::string& folderPath, const std::string& unique,
                                const ItemInfo& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = index_.find(folderPath);
  if (it == index_.end() || !it->second.mails.count(unique)) return;
  it->second.readTimes[unique] =
      ReadTime{info.path.substr(info.path.rfind('/') + 1), info.receivedMicros, info.size, info.creationMicros};
}

Status MessageStore::Locate(const EntryId& id, std::string* folderPath, maildir::MailFile* file,
                            bool fresh) {
  ParsedEntryId p;
  if (!ParseEntryId(id, &p) || p.uid != uid_ || p.kind != EntryKind::kMessageKind)
    return Status::NotFound("no such item");
  *folderPath = p.folderPath;
  struct stat st;
  if (!fresh) {
    bool indexed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = index_.find(p.folderPath);
      if (it != index_.end() && !it->second.dir.empty()) {
        const std::string& dir = it->second.dir;
        // A rewritten mail is found under its new name (a few steps at most).
        for (int step = 0; step < 8; ++step) {
          auto r = it->second.renamed.find(p.unique);
          if (r == it->second.renamed.end() || it->second.mails.count(p.unique)) break;
          p.unique = r->second;
        }
        auto m = it->second.mails.find(p.unique);
        if (m != it->second.mails.end()) {
          *file = maildir::FileAt(dir, m->second.inNew, p.unique + m->second.suffix);
          indexed = true;
        }
      }
    }
    if (indexed && ::lstat(file->path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return Status::OK();
  }
  // Not known, or changed by another program: the folder is listed again.
  std::string dir = layout_.DirOf(p.folderPath);
  if (dir.empty() || !layout_.Exists(p.folderPath)) return Status::NotFound("no such item");
  std::vector<maildir::MailFile> files;
  Status s = ListFolderMails(p.folderPath, dir, &files);
  if (!s.ok()) return s.IsNotFound() ? Status::NotFound("no such item") : s;
  auto f = std::lower_bound(files.begin(), files.end(), p.unique,
                            [](const maildir::MailFile& a, const std::string& u) { return a.unique < u; });
  if (f == files.end() || f->unique != p.unique) return Status::NotFound("no such item");
  *file = std::move(*f);
  return Status::OK();
}

Status MessageStore::WithMail(const EntryId& id, const MailOp& op) {
  Status s;
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string folderPath;
    maildir::MailFile file;
    s = Locate(id, &folderPath, &file, attempt > 0);
    if (!s.ok()) return s;
    s = op(folderPath, file);
    struct stat st;
    if (!s.IsNotFound() || ::lstat(file.path.c_str(), &st) == 0) return s;
  }
  return s;
}

std::string MessageStore::FreshUnique(const EntryId& id, const maildir::MailFile& file) {
  if (auto t = maildir::DeliveryTimeOf(file.unique)) return maildir::NewUnique(*t);
  std::shared_ptr<const Item> item;
  if (ReadItem(id, &item).ok()) return maildir::NewUnique(item->info.receivedMicros);
  struct stat st;
  std::int64_t micros = ::lstat(file.path.c_str(), &st) == 0 ? MicrosOf(st.st_mtim) : NowMicros();
  return maildir::NewUnique(micros);
}

Status MessageStore::ListItems(const EntryId& folder, std::vector<ItemInfo>* items, ItemListing listing) {
  QV_FAULT("ListItems");
  items->clear();
  FolderInfo f;
  std::string dir, path;
  Status s = FolderDir(folder, &dir, &path, &f);
  if (!s.ok()) return s;
  if (f.isRoot || dir.empty()) return Status::OK();
  std::vector<maildir::MailFile> files;
  s = ListFolderMails(path, dir, &files);
  if (!s.ok()) return s;
  items->reserve(files.size());
  if (listing == ItemListing::kNamesOnly) {
    const std::string prefix = MakeEntryId(uid_, EntryKind::kMessageKind, path, "");
    for (maildir::MailFile& file : files) items->push_back(NamedInfoOf(prefix, f.id, std::move(file)));
    return Status::OK();
  }
  for (const maildir::MailFile& file : files) {
    ItemInfo info = InfoOf(path, file);
    if (auto t = maildir::DeliveryTimeOf(file.unique)) {
      info.receivedMicros = *t;
    } else if (auto known = KnownReceived(path, info)) {
      info.receivedMicros = *known;
    } else if (listing == ItemListing::kComplete) {
      std::shared_ptr<const Item> item;
      if (ReadItem(info.id, &item).ok()) {
        info.receivedMicros = item->info.receivedMicros;
        KeepReceived(path, file.unique, item->info);
      }
    } else {
      info.receivedKnown = false;
    }
    items->push_back(std::move(info));
  }
  return Status::OK();
}

void MessageStore::CompleteReceivedTimes(std::vector<ItemInfo>* items) {
  for (ItemInfo& info : *items) {
    if (info.receivedKnown) continue;
    CompleteFileInfo(&info);
    if (info.receivedKnown) continue;
    std::shared_ptr<const Item> item;
    if (ReadItem(info.id, &item).ok()) info.receivedMicros = item->info.receivedMicros;
    info.receivedKnown = true;
  }
}

Status MessageStore::CountItems(const EntryId& folder, std::size_t* count) {
  QV_FAULT("CountItems");
  *count = 0;
  FolderInfo f;
  std::string dir;
  Status s = FolderDir(folder, &dir, nullptr, &f);
  if (!s.ok() || f.isRoot || dir.empty()) return s;
  return maildir::Count(dir, count);
}

Status MessageStore::GetItemInfo(const EntryId& id, ItemInfo* info) {
  QV_FAULT("GetItemInfo");
  std::shared_ptr<const Item> item;
  Status s = ReadItem(id, &item);
  if (s.ok()) *info = item->info;
  return s;
}

Status MessageStore::ReadItem(const EntryId& id, std::shared_ptr<const Item>* item) {
  QV_FAULT("ReadItem");
  std::string folderPath;
  maildir::MailFile file;
  Status s = Locate(id, &folderPath, &file);
  if (!s.ok()) return s;
  ItemInfo info = InfoOf(folderPath, file);
  std::string key = file.path + "\n" + std::to_string(info.size) + "\n" +
                    std::to_string(info.creationMicros);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
      if (it->key != key) continue;
      *item = it->item;
      std::rotate(it, it + 1, cache_.end());
      return Status::OK();
    }
  }
  auto parsed = std::make_shared<Item>();
  bool large = false;
  {
    std::string bytes;
    s = maildir::ReadFile(file.path, &bytes);
    if (!s.ok()) return s;
    large = bytes.size() >= kLargeMailBytes;
    s = ParseMail(bytes, &parsed->content);
  }
  if (large) ReturnFreedMemory();
  if (!s.ok()) return s;
  if (auto t = maildir::DeliveryTimeOf(file.unique)) {
    info.receivedMicros = *t;
  } else {
    if (parsed->content.deliveredMicros) {
      info.receivedMicros = *parsed->content.deliveredMicros;
    } else if (parsed->content.dateMicros) {
      info.receivedMicros = *parsed->content.dateMicros;
    }
    KeepReceived(folderPath, file.unique, info);
  }
  parsed->info = std::move(info);
  {
    const std::size_t bytes = ContentBytes(parsed->content) + key.capacity();
    std::lock_guard<std::mutex> lock(mutex_);
    if (bytes <= kCacheBytes) {
      cache_.push_back({std::move(key), parsed, bytes});
      cacheBytes_ += bytes;
    }
    while (cache_.size() > kCacheSize || cacheBytes_ > kCacheBytes) {
      cacheBytes_ -= cache_.front().bytes;
      cache_.erase(cache_.begin());
    }
  }
  *item = std::move(parsed);
  return Status::OK();
}

Status MessageStore::Deliver(const EntryId& folder, std::string_view bytes,
                             const DeliverOptions& options, EntryId* id) {
  QV_FAULT("Deliver");
  FolderInfo f;
  std::string dir, path;
  Status s = WritableFolderDir(folder, &dir, &path, &f);
  if (!s.ok()) return s;
  if (f.isRoot) return Status::InvalidArgument("no mail in the root folder");
  const bool news = !options.seen && path == StandardFolderName(StandardFolder::kInbox);
  std::string unique = maildir::NewUnique(options.receivedMicros.value_or(NowMicros()));
  // Claimed before the file appears, so that the watcher does not announce it too.
  bool claimed = false;
  if (news) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (watcher_) {
      claimed = knownNew_.insert(unique).second;
      delivering_.insert(unique);
    }
  }
  maildir::MailFile file;
  s = maildir::Deliver(dir, bytes, unique, options.seen, &file, TakenIn(path));
  bool announce = s.ok() && news;
  if (news) {
    std::lock_guard<std::mutex> lock(mutex_);
    delivering_.erase(unique);
    if (claimed && (!s.ok() || file.unique != unique)) knownNew_.erase(unique);
    if (announce && file.unique != unique && watcher_) announce = knownNew_.insert(file.unique).second;
  }
  if (!s.ok()) return s;
  Indexed(path, file);
  EntryId newId = MakeEntryId(uid_, EntryKind::kMessageKind, path, file.unique);
  if (id) *id = newId;
  if (announce) PostNewMail(newId);
  return Status::OK();
}

Status MessageStore::Move(const EntryId& id, const EntryId& folder, EntryId* newId) {
  QV_FAULT("Move");
  FolderInfo f;
  std::string dir, path;
  Status s = WritableFolderDir(folder, &dir, &path, &f);
  if (!s.ok()) return s;
  if (f.isRoot) return Status::InvalidArgument("no mail in the root folder");
  return WithMail(id, [&](const std::string& folderPath, const maildir::MailFile& file) {
    if (path == folderPath) {
      if (newId) *newId = id;
      return Status::OK();
    }
    // A name of its own in the new folder: the folder may have held the old
    // one before, and readers that saw it go must not see it come back.
    maildir::MailFile moved;
    Status m = maildir::Move(file, dir, FreshUnique(id, file), &moved, TakenIn(path));
    if (!m.ok()) return m;
    Unindexed(folderPath, file.unique);
    Indexed(path, moved);
    if (newId) *newId = MakeEntryId(uid_, EntryKind::kMessageKind, path, moved.unique);
    return Status::OK();
  });
}

Status MessageStore::Delete(const EntryId& id) {
  QV_FAULT("Delete");
  return WithMail(id, [&](const std::string& folderPath, const maildir::MailFile& file) {
    if (Status c = Claim(); !c.ok()) return c;
    Status s = maildir::Remove(file);
    if (s.ok()) Unindexed(folderPath, file.unique);
    return s;
  });
}

Status MessageStore::SetUnread(const EntryId& id, bool unread) {
  QV_FAULT("SetUnread");
  return WithMail(id, [&](const std::string& folderPath, const maildir::MailFile& file) {
    if (Status c = Claim(); !c.ok()) return c;
    std::string flags = file.flags;
    if (unread) {
      flags.erase(std::remove(flags.begin(), flags.end(), 'S'), flags.end());
    } else if (!file.seen()) {
      flags.push_back('S');
    }
    if (flags == file.flags && !file.inNew) return Status::OK();
    maildir::MailFile changed;
    Status s = maildir::SetFlags(file, flags, &changed);
    if (s.ok()) Indexed(folderPath, changed);
    return s;
  });
}

Status MessageStore::RemoveAttachments(const EntryId& id, const std::vector<int>& numbers,
                                       EntryId* newId) {
  QV_FAULT("RemoveAttachments");
  return WithMail(id, [&](const std::string& folderPath, const maildir::MailFile& file) {
    if (Status c = Claim(); !c.ok()) return c;
    std::string bytes, rewritten;
    Status s = maildir::ReadFile(file.path, &bytes);
    if (!s.ok()) return s;
    s = store::RemoveAttachments(bytes, numbers, &rewritten);
    if (!s.ok()) return s;
    maildir::MailFile changed;
    s = maildir::Rewrite(file, rewritten, FreshUnique(id, file), &changed, TakenIn(folderPath));
    if (!s.ok()) return s;
    Unindexed(folderPath, file.unique);
    Indexed(folderPath, changed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      index_[folderPath].renamed[file.unique] = changed.unique;
    }
    if (newId) *newId = MakeEntryId(uid_, EntryKind::kMessageKind, folderPath, changed.unique);
    return Status::OK();
  });
}

Status MessageStore::AdviseNewMail(NewMailCallback callback, std::uint32_t* connection) {
  QV_FAULT("Advise");
  // New mail goes to the Inbox, so the Inbox watched must be there.
  const std::string inbox(StandardFolderName(StandardFolder::kInbox));
  if (!maildir::IsMaildir(layout_.DirOf(inbox))) {
    if (Status s = Claim(); !s.ok()) return s;
    if (Status s = layout_.Make(inbox); !s.ok()) return s;
  }
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!watcher_) {
      // Watching begins before new/ is looked at, so that a mail arriving
      // meanwhile is announced; the watcher's thread waits for this lock.
      auto watcher = std::make_unique<NewMailWatcher>();
      Status s = watcher->Start(layout_.DirOf(inbox),
                                [this](NewMailWatcher::Change change, const std::string& name) {
                                  OnInboxChange(change, name);
                                });
      if (!s.ok()) return s;
      watcher_ = std::move(watcher);
      first = true;
    }
    *connection = nextConnection_++;
    sinks_[*connection] = std::move(callback);
  }
  // What new/ holds already arrived while nobody listened: news all the same.
  if (first) RescanInboxNew();
  return Status::OK();
}

Status MessageStore::UnadviseNewMail(std::uint32_t connection) {
  QV_FAULT("Unadvise");
  std::unique_ptr<NewMailWatcher> stop;
  NewMailCallback dropped;  // destroyed outside the lock: it may hold anything
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = sinks_.find(connection);
    if (it == sinks_.end()) return Status::NotFound("no such connection");
    dropped = std::move(it->second);
    sinks_.erase(it);
    if (sinks_.empty()) {
      stop = std::move(watcher_);
      knownNew_.clear();
    }
  }
  // Outside the lock: the watcher's thread takes it in OnInboxChange.
  if (stop) stop->Stop();
  return Status::OK();
}

void MessageStore::OnInboxChange(NewMailWatcher::Change change, const std::string& fileName) {
  using Change = NewMailWatcher::Change;
  if (change == Change::kLost) {
    RescanInboxNew();
    return;
  }
  const std::string inbox(StandardFolderName(StandardFolder::kInbox));
  const std::string unique(maildir::UniqueOf(fileName));
  const bool inCur = change != Change::kArrived && change != Change::kGone;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!watcher_) return;  // stopping
  }
  switch (change) {
    case Change::kGone:
    case Change::kCurRemoved:
      Unindexed(inbox, unique, fileName, change == Change::kGone);
      return;
    case Change::kCurAdded:
      Indexed(inbox, maildir::FileAt(layout_.DirOf(inbox), false, fileName));
      return;
    default:
      break;
  }
  {
    // Announced names stay known: a mail that a reader moves on to cur/ is
    // followed there and must not be news a second time.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!knownNew_.insert(unique).second) return;
  }
  Indexed(inbox, maildir::FileAt(layout_.DirOf(inbox), !inCur, fileName));
  PostNewMail(MakeEntryId(uid_, EntryKind::kMessageKind, inbox, unique));
}

// At the start and after lost events: whatever new/ holds that is no news
// yet is announced.
void MessageStore::RescanInboxNew() {
  std::vector<maildir::MailFile> files;
  const std::string inbox(StandardFolderName(StandardFolder::kInbox));
  Status s = ListFolderMails(inbox, layout_.DirOf(inbox), &files);
  if (!s.ok()) return;  // the next event or loss tries again
  std::vector<std::string> fresh;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!watcher_) return;
    for (const maildir::MailFile& file : files)
      if (file.inNew && !delivering_.count(file.unique) && knownNew_.insert(file.unique).second)
        fresh.push_back(file.unique);
  }
  for (const std::string& unique : fresh)
    PostNewMail(MakeEntryId(uid_, EntryKind::kMessageKind, inbox, unique));
}

void MessageStore::PostNewMail(const EntryId& id) {
  std::weak_ptr<MessageStore> weak = weak_from_this();
  NewMailEvent event{id, StandardFolderId(StandardFolder::kInbox)};
  win::PostUiTask([weak, event] {
    std::shared_ptr<MessageStore> self = weak.lock();
    if (!self) return;
    std::vector<std::uint32_t> connections;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      for (const auto& [c, cb] : self->sinks_) connections.push_back(c);
    }
    // A callback may unadvise itself or others; each is looked up again.
    bool told = false;
    for (std::uint32_t c : connections) {
      NewMailCallback cb;
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        auto it = self->sinks_.find(c);
        if (it == self->sinks_.end()) continue;
        cb = it->second;
      }
      cb(event);
      told = true;
    }
    // Afterwards, so that a mail is never left unannounced: a crash before
    // this step announces it again at the next start.
    if (told) self->SettleNewMail(event.id);
  });
}

void MessageStore::SettleNewMail(const EntryId& id) {
  {
    // A store the client has not written to stays as it is, new/ included.
    std::lock_guard<std::mutex> lock(claimMutex_);
    if (!claimed_) return;
  }
  ParsedEntryId p;
  if (!ParseEntryId(id, &p)) return;
  maildir::MailFile file = maildir::FileAt(layout_.DirOf(p.folderPath), true, p.unique);
  struct stat st;
  if (::lstat(file.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // moved or gone
  maildir::MailFile changed;
  if (maildir::SetFlags(file, "", &changed).ok()) Indexed(p.folderPath, changed);
}

}  // namespace store
