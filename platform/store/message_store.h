// The mail store: one message store over a tree of maildirs, laid out as
// folder_layout.h says (fs or Maildir++, decided per store from what is on
// disk unless the profile names one). .quorvane-store in the root keeps the
// store's identity and name. A missing or empty folder becomes a new store of
// the client's own, with that file and the standard folders at once; in one
// that holds anything already (the user's mail), nothing is written until
// the client writes: the identity file comes with its first change, a
// standard folder with the first mail that must go there. The store stays
// inside its root: folders and mail files that are symbolic links are not
// followed (the root itself may be reached through one), and no folder name,
// the store's included, holds a backslash.
//
// Thread safety: every call may be made from any thread. New-mail callbacks
// run on the user-interface thread (win::PostUiTask). Every call can be made
// to fail by a test (fault.h) under its own name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/entry_id.h"
#include "platform/store/folder_layout.h"
#include "platform/store/mail_parser.h"
#include "platform/store/maildir.h"
#include "platform/store/new_mail_watcher.h"
#include "platform/store/status.h"
#include "platform/store/store_identity.h"

namespace store {

enum class StandardFolder {
  kDeletedItems,
  kOutbox,
  kSentItems,
  kInbox,
  kCalendar,
  kContacts,
  kJournal,
  kNotes,
  kTasks,
  kDrafts,
};
inline constexpr StandardFolder kStandardFolders[] = {
    StandardFolder::kDeletedItems, StandardFolder::kOutbox,   StandardFolder::kSentItems,
    StandardFolder::kInbox,        StandardFolder::kCalendar, StandardFolder::kContacts,
    StandardFolder::kJournal,      StandardFolder::kNotes,    StandardFolder::kTasks,
    StandardFolder::kDrafts};

// The folder's name under the top folder ("Inbox", "Deleted Items", ...), as
// the store shows it whatever its directory's name (folder_layout.h).
std::string_view StandardFolderName(StandardFolder folder);

// What a folder holds, numbered as the object model's DefaultItemType.
enum FolderItemType : int {
  kMailItems = 0,
  kAppointmentItems = 1,
  kContactItems = 2,
  kTaskItems = 3,
  kJournalItems = 4,
  kNoteItems = 5,
};

inline constexpr std::string_view kDefaultStoreName = "Personal Folders";

struct FolderInfo {
  EntryId id;
  EntryId parentId;     // the root folder is its own parent
  std::string name;     // the store's name for the top folder, empty for the root
  std::string displayName;  // empty for the root, "Top of " + name for the top folder
  int defaultItemType = kMailItems;
  bool isRoot = false;
  bool isTop = false;
};

struct ItemInfo {
  EntryId id;
  EntryId folderId;
  std::string path;                 // host path of the mail file
  std::int64_t receivedMicros = 0;  // delivery time, else Received, else Date, else file time
  std::int64_t creationMicros = 0;  // the file's modification time
  std::uint64_t size = 0;
  bool unread = true;
  // False when a listing left receivedMicros at the file time without reading
  // the mail (ItemListing::kNoMailRead); CompleteReceivedTimes reads it.
  bool receivedKnown = true;
  // False when a listing took only the file's name (ItemListing::kNamesOnly):
  // creationMicros is 0 and size the name's ",S=" figure or 0, until
  // CompleteFileInfo looks at the file.
  bool fileKnown = true;
};

enum class ItemListing {
  kComplete,
  // The received time of a mail whose file name carries no delivery time is
  // known only when the store read the mail before and it has not changed since.
  kNoMailRead,
  // What the folder's file names tell, without looking at any mail file: the
  // identifiers, read state and delivery times, for a list that looks at the
  // files of the rows it shows. A name without a delivery time leaves the
  // received time unknown.
  kNamesOnly,
};

// Asked (as a fault) before each look at a mail file's size and time, so
// that a test can count them; an answer other than 0 fails the look.
inline constexpr std::string_view kStatMailFault = "StatMail";

struct Item {
  ItemInfo info;
  MailContent content;
};

struct NewMailEvent {
  EntryId id;
  EntryId folderId;
};
using NewMailCallback = std::function<void(const NewMailEvent&)>;

struct DeliverOptions {
  std::optional<std::int64_t> receivedMicros;  // default: now
  bool seen = false;
};

class MessageStore : public std::enable_shared_from_this<MessageStore> {
 public:
  // Opens (creating when missing) the store rooted at dir, in the layout of
  // the profile's choice or the one its folder shows. Opening the same folder
  // again gives the same object while it lives.
  static Status Open(const std::string& dir, std::shared_ptr<MessageStore>* store);
  ~MessageStore();
  MessageStore(const MessageStore&) = delete;
  MessageStore& operator=(const MessageStore&) = delete;

  const std::string& name() const { return name_; }
  const std::string& root() const { return root_; }
  const EntryId& storeId() const { return storeId_; }
  LayoutKind layout() const { return layout_.kind(); }
  // Why that layout, in a few words.
  const std::string& layoutReason() const { return layoutReason_; }
  EntryId rootFolderId() const;
  EntryId topFolderId() const;
  // A standard folder's id, whether it is there or not yet: one that is not
  // there reads as empty and is made with the first mail that goes into it.
  EntryId StandardFolderId(StandardFolder folder) const;
  // True when the identifier is of this store (any kind).
  bool OwnsId(std::string_view id) const;

  Status GetFolder(const EntryId& id, FolderInfo* info);
  Status ListFolders(const EntryId& parent, std::vector<FolderInfo>* folders);
  Status CreateFolder(const EntryId& parent, const std::string& name, FolderInfo* info);
  Status ListItems(const EntryId& folder, std::vector<ItemInfo>* items,
                   ItemListing listing = ItemListing::kComplete);
  // Reads the received times that a listing left unknown.
  void CompleteReceivedTimes(std::vector<ItemInfo>* items);
  // Reads the size and file time that a kNamesOnly listing left unknown.
  void CompleteFileInfo(ItemInfo* info);
  Status CountItems(const EntryId& folder, std::size_t* count);

  Status GetItemInfo(const EntryId& id, ItemInfo* info);
  // The parsed mail; shared with other readers, cached while the file is unchanged.
  Status ReadItem(const EntryId& id, std::shared_ptr<const Item>* item);

  Status Deliver(const EntryId& folder, std::string_view bytes, const DeliverOptions& options,
                 EntryId* id);
  // The mail gets a new identifier in its new folder.
  Status Move(const EntryId& id, const EntryId& folder, EntryId* newId);
  Status Delete(const EntryId& id);
  Status SetUnread(const EntryId& id, bool unread);
  // Removes the attachments of these numbers (all when empty). The mail's
  // bytes change, so its file gets a new unique name and with it a new
  // identifier (newId); the old one still finds it while this store lives.
  Status RemoveAttachments(const EntryId& id, const std::vector<int>& numbers,
                           EntryId* newId = nullptr);

  // New mail in the Inbox: delivered through Deliver or dropped into its new/
  // by another program (renamed, linked or written there), also when a reader
  // moved it on to cur/ at once, and what new/ holds when the first sink is
  // advised. Each mail is announced once; once announced it moves to cur/,
  // unread, as a reader moves the mail it has seen arrive, so that new/ holds
  // only the mail not yet announced, also for the next start (in a store the
  // client has written to: one it has not is left as it is). After events
  // were lost new/ is looked at again.
  Status AdviseNewMail(NewMailCallback callback, std::uint32_t* connection);
  Status UnadviseNewMail(std::uint32_t connection);

 private:
  struct Sink;
  MessageStore(std::string root, const LayoutChoice& layout);
  Status Init(bool fresh);
  // Writes the identity file before the store's first change.
  Status Claim();
  // dir is empty for a folder that has no maildir yet.
  Status FolderDir(const EntryId& id, std::string* dir, std::string* path, FolderInfo* info);
  // The same for a folder mail goes into: claimed, and its maildir made.
  Status WritableFolderDir(const EntryId& id, std::string* dir, std::string* path, FolderInfo* info);
  // Finds the mail's file through the index; `fresh` looks on disk instead,
  // for a mail that another program has just renamed.
  Status Locate(const EntryId& id, std::string* folderPath, maildir::MailFile* file,
                bool fresh = false);
  using MailOp = std::function<Status(const std::string& folderPath, const maildir::MailFile& file)>;
  // Runs op on the mail, and again where another program has just put it when
  // its file was no longer where it was found.
  Status WithMail(const EntryId& id, const MailOp& op);
  // A unique name that no folder has held, with the mail's received time.
  std::string FreshUnique(const EntryId& id, const maildir::MailFile& file);
  maildir::TakenName TakenIn(const std::string& folderPath);
  Status ListFolderMails(const std::string& folderPath, const std::string& dir,
                         std::vector<maildir::MailFile>* files);
  void Indexed(const std::string& folderPath, const maildir::MailFile& file);
  // With a file name: only while the index has the mail under that name in
  // new/ (inNew) or cur/; the watcher's news may be older than the store's.
  void Unindexed(const std::string& folderPath, const std::string& unique,
                 std::string_view onlyFileName = {}, bool inNew = false);
  std::optional<std::int64_t> KnownReceived(const std::string& folderPath, const ItemInfo& info);
  void KeepReceived(const std::string& folderPath, const std::string& unique, const ItemInfo& info);
  ItemInfo InfoOf(const std::string& folderPath, const maildir::MailFile& file);
  // The same from the name alone; idPrefix is the folder's part of a mail's identifier.
  ItemInfo NamedInfoOf(const std::string& idPrefix, const EntryId& folderId, maildir::MailFile&& file);
  void OnInboxChange(NewMailWatcher::Change change, const std::string& fileName);
  void RescanInboxNew();
  void PostNewMail(const EntryId& id);
  // new/ to cur/, unread: the mail has been announced (in a store the
  // client has claimed; see Claim).
  void SettleNewMail(const EntryId& id);

  std::string root_;
  FolderLayout layout_;
  std::string layoutReason_;
  std::mutex claimMutex_;
  bool claimed_ = false;  // the identity file is there; under claimMutex_
  std::string uid_;
  std::string name_;
  EntryId storeId_;

  std::mutex mutex_;
  struct CachedItem {
    std::string key;
    std::shared_ptr<const Item> item;
    std::size_t bytes;
  };
  std::vector<CachedItem> cache_;  // newest last
  std::size_t cacheBytes_ = 0;
  // Per folder path, the mails by unique name: kept up to date with the
  // store's own changes and, for the Inbox, the watcher's news of other
  // programs' changes, so that a look-up or a change costs no listing. Each
  // answer is checked against its file; a miss lists the folder again.
  struct IndexedMail {
    std::string suffix;  // the file name after the unique name (":2,S")
    bool inNew = false;
  };
  // For a name without a delivery time: the received time read from the
  // mail, as of its file's name, size and modification time.
  struct ReadTime {
    std::string fileName;
    std::int64_t received = 0;
    std::uint64_t size = 0;
    std::int64_t micros = 0;
  };
  struct FolderIndex {
    std::map<std::string, IndexedMail, std::less<>> mails;
    std::map<std::string, ReadTime, std::less<>> readTimes;
    // Rewritten mails: the old unique name to the new one.
    std::map<std::string, std::string, std::less<>> renamed;
    std::uint64_t changes = 0;  // counts the updates, so that a listing knows it is late
    std::string dir;            // where the folder was listed: finding it costs disk look-ups
  };
  std::map<std::string, FolderIndex> index_;
  std::map<std::uint32_t, NewMailCallback> sinks_;
  std::uint32_t nextConnection_ = 1;
  std::unique_ptr<NewMailWatcher> watcher_;
  // While watching: the unique names of the Inbox's mails that are no news
  // (announced, or looked at when watching began), and those that Deliver is
  // putting there right now.
  std::set<std::string> knownNew_;
  std::set<std::string> delivering_;
};

}  // namespace store
