#include "platform/store/message_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/store/fault.h"
#include "platform/store/test_dir.h"

namespace store {
namespace {

std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(maildir::ReadFile(std::string(QV_TESTDATA_DIR) + "/store/" + name, &bytes).ok());
  return bytes;
}

class MessageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(MessageStore::Open(dir_.path() + "/Mail", &store_).ok()); }
  void TearDown() override { SetFaultHook(nullptr); }

  EntryId Inbox() const { return store_->StandardFolderId(StandardFolder::kInbox); }
  EntryId Put(const std::string& fixture, EntryId folder = {}) {
    EntryId id;
    DeliverOptions o;
    o.receivedMicros = 1772525727000000 + next_++;
    EXPECT_TRUE(store_->Deliver(folder.empty() ? Inbox() : folder, Fixture(fixture), o, &id).ok());
    return id;
  }

  TestDir dir_;
  std::shared_ptr<MessageStore> store_;
  int next_ = 0;
};

TEST_F(MessageStoreTest, NewStoreHasTheStandardFolders) {
  std::vector<FolderInfo> top;
  ASSERT_TRUE(store_->ListFolders(store_->rootFolderId(), &top).ok());
  ASSERT_EQ(top.size(), 1u);
  EXPECT_TRUE(top[0].isTop);
  EXPECT_EQ(top[0].name, "Personal Folders");
  EXPECT_EQ(top[0].displayName, "Top of Personal Folders");
  EXPECT_EQ(top[0].parentId, store_->rootFolderId());
  FolderInfo root;
  ASSERT_TRUE(store_->GetFolder(store_->rootFolderId(), &root).ok());
  EXPECT_EQ(root.displayName, "");
  EXPECT_EQ(root.parentId, root.id);  // a walk up ends here

  std::vector<FolderInfo> subs;
  ASSERT_TRUE(store_->ListFolders(store_->topFolderId(), &subs).ok());
  std::vector<std::string> names;
  for (const FolderInfo& f : subs) {
    names.push_back(f.name);
    EXPECT_EQ(f.parentId, store_->topFolderId());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Calendar", "Contacts", "Deleted Items", "Drafts",
                                             "Inbox", "Journal", "Notes", "Outbox", "Sent Items",
                                             "Tasks"}));
  for (StandardFolder s : kStandardFolders) {
    FolderInfo f;
    ASSERT_TRUE(store_->GetFolder(store_->StandardFolderId(s), &f).ok());
    EXPECT_EQ(f.name, StandardFolderName(s));
  }
}

TEST_F(MessageStoreTest, FoldersKeepTheirIdsAndTypes) {
  EntryId calendar = store_->StandardFolderId(StandardFolder::kCalendar);
  FolderInfo sub, spam;
  ASSERT_TRUE(store_->CreateFolder(calendar, "Holidays", &sub).ok());
  EXPECT_EQ(sub.defaultItemType, kAppointmentItems);  // like its parent
  ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Spam", &spam).ok());
  EXPECT_EQ(spam.defaultItemType, kMailItems);
  EXPECT_EQ(store_->CreateFolder(store_->topFolderId(), "Spam", &spam).code(),
            Status::Code::kExists);
  for (const char* bad : {"", "a/b", ".hidden", "cur", "new", "tmp"})
    EXPECT_FALSE(store_->CreateFolder(store_->topFolderId(), bad, &spam).ok()) << bad;

  EntryId storeId = store_->storeId();
  std::string root = store_->root();
  {
    // Opening another store into the only reference to this one drops it.
    TestDir other;
    std::shared_ptr<MessageStore> held = store_;
    held.reset();
    std::shared_ptr<MessageStore> last;
    ASSERT_TRUE(MessageStore::Open(root, &last).ok());
    store_.reset();
    ASSERT_TRUE(MessageStore::Open(other.path(), &last).ok());
  }
  store_.reset();  // a second process opening the same store sees the same ids
  ASSERT_TRUE(MessageStore::Open(root, &store_).ok());
  EXPECT_EQ(store_->storeId(), storeId);
  FolderInfo again;
  ASSERT_TRUE(store_->GetFolder(sub.id, &again).ok());
  EXPECT_EQ(again.name, "Holidays");
}

TEST_F(MessageStoreTest, RejectsForeignAndHostileIds) {
  TestDir other;
  std::shared_ptr<MessageStore> second;
  ASSERT_TRUE(MessageStore::Open(other.path(), &second).ok());
  FolderInfo f;
  EXPECT_TRUE(store_->GetFolder(second->StandardFolderId(StandardFolder::kInbox), &f).IsNotFound());
  EXPECT_FALSE(store_->OwnsId(second->storeId()));
  std::string uid = store_->storeId().substr(4, kUidSize);
  for (std::string path : {"..", "Inbox/../..", "/etc", "Inbox/cur", "Inbox//x", "Inbox/"})
    EXPECT_FALSE(store_->GetFolder(MakeEntryId(uid, EntryKind::kFolderKind, path), &f).ok()) << path;
  std::shared_ptr<const Item> item;
  EXPECT_FALSE(store_->ReadItem(MakeEntryId(uid, EntryKind::kMessageKind, "Inbox", "../x"), &item).ok());
  EXPECT_FALSE(store_->ReadItem("short", &item).ok());
}

// Links lead out of the store: neither mail files nor folders that are
// symbolic links are read, listed or written through.
TEST_F(MessageStoreTest, SymbolicLinksAreNotFollowed) {
  namespace fs = std::filesystem;
  EntryId real = Put("plain.eml");
  std::string outside = dir_.path() + "/outside";
  ASSERT_TRUE(maildir::Create(outside).ok());
  std::filesystem::copy_file(QV_TESTDATA_DIR "/store/attachment.eml", outside + "/cur/secret:2,S");
  std::string inbox = store_->root() + "/Inbox";
  fs::create_symlink(outside + "/cur/secret:2,S", inbox + "/cur/secret:2,S");
  fs::create_symlink("../../../outside/cur/secret:2,S", inbox + "/new/relative");
  fs::create_symlink(outside, store_->root() + "/Linked");  // a whole folder
  ASSERT_TRUE(maildir::Create(store_->root() + "/Half").ok());  // a folder whose cur/ is a link
  fs::remove(store_->root() + "/Half/cur");
  fs::create_symlink(outside + "/cur", store_->root() + "/Half/cur");
  ASSERT_TRUE(maildir::Create(store_->root() + "/Real").ok());  // a real folder below a linked one
  fs::create_symlink(store_->root() + "/Real", outside + "/Below");
  ASSERT_TRUE(maildir::Create(outside + "/Below/Deeper").ok());

  std::vector<ItemInfo> items;
  ASSERT_TRUE(store_->ListItems(Inbox(), &items).ok());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].id, real);
  std::size_t count = 0;
  ASSERT_TRUE(store_->CountItems(Inbox(), &count).ok());
  EXPECT_EQ(count, 1u);
  std::string uid = store_->storeId().substr(4, kUidSize);
  std::shared_ptr<const Item> item;
  for (const char* unique : {"secret", "relative"}) {
    EntryId id = MakeEntryId(uid, EntryKind::kMessageKind, "Inbox", unique);
    EXPECT_TRUE(store_->ReadItem(id, &item).IsNotFound()) << unique;
    EXPECT_FALSE(store_->RemoveAttachments(id, {}).ok()) << unique;
    EXPECT_FALSE(store_->SetUnread(id, true).ok()) << unique;
  }
  EXPECT_TRUE(fs::is_symlink(inbox + "/cur/secret:2,S"));

  std::vector<FolderInfo> folders;
  ASSERT_TRUE(store_->ListFolders(store_->topFolderId(), &folders).ok());
  for (const FolderInfo& f : folders) {
    EXPECT_NE(f.name, "Linked");
    EXPECT_NE(f.name, "Half");
  }
  for (const char* path : {"Linked", "Half", "Linked/Below", "Linked/Below/Deeper"}) {
    EntryId folder = MakeEntryId(uid, EntryKind::kFolderKind, path);
    FolderInfo f;
    EXPECT_TRUE(store_->GetFolder(folder, &f).IsNotFound()) << path;
    EXPECT_FALSE(store_->ListItems(folder, &items).ok()) << path;
    EntryId out;
    EXPECT_FALSE(store_->Deliver(folder, "Subject: x\n\n", {}, &out).ok()) << path;
    EXPECT_FALSE(store_->Move(real, folder, &out).ok()) << path;
    EXPECT_FALSE(store_->CreateFolder(folder, "Sub", &f).ok()) << path;
  }
  FolderInfo f;
  EXPECT_FALSE(store_->CreateFolder(store_->topFolderId(), "Linked", &f).ok());
  EXPECT_FALSE(fs::exists(outside + "/Sub"));
  std::size_t outsideCount = 0;
  ASSERT_TRUE(maildir::Count(outside, &outsideCount).ok());
  EXPECT_EQ(outsideCount, 1u);  // nothing was delivered or moved out there
}

TEST_F(MessageStoreTest, OpensThroughALinkedRootButNotWithALinkedStandardFolder) {
  namespace fs = std::filesystem;
  TestDir other;
  fs::create_symlink(store_->root(), other.path() + "/Mail");
  std::shared_ptr<MessageStore> same;
  ASSERT_TRUE(MessageStore::Open(other.path() + "/Mail", &same).ok());
  EXPECT_EQ(same, store_);

  ASSERT_TRUE(maildir::Create(other.path() + "/elsewhere").ok());
  std::string linked = other.path() + "/linked";
  ASSERT_TRUE(fs::create_directory(linked));
  fs::create_symlink(other.path() + "/elsewhere", linked + "/Inbox");
  std::shared_ptr<MessageStore> refused;
  Status s = MessageStore::Open(linked, &refused);
  EXPECT_EQ(s.code(), Status::Code::kInvalidArgument);
  EXPECT_NE(s.message().find("Inbox"), std::string::npos) << s.message();
  EXPECT_FALSE(refused);
}

TEST_F(MessageStoreTest, ANewStoreAndTheFoldersAboveItAreTheUsersAlone) {
  namespace fs = std::filesystem;
  std::shared_ptr<MessageStore> nested;
  ASSERT_TRUE(MessageStore::Open(dir_.path() + "/above/Mail", &nested).ok());
  for (const std::string& made : {dir_.path() + "/above", dir_.path() + "/above/Mail", store_->root()}) {
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
  }
}

// Folder paths in records join names with a backslash: a name holding one
// would read as two folders, so the store has no such folder.
TEST_F(MessageStoreTest, FolderNamesWithABackslashAreRefused) {
  namespace fs = std::filesystem;
  FolderInfo f;
  EXPECT_EQ(store_->CreateFolder(store_->topFolderId(), "Spam\\Old", &f).code(),
            Status::Code::kInvalidArgument);
  ASSERT_TRUE(maildir::Create(store_->root() + "/Made\\Elsewhere").ok());
  std::vector<FolderInfo> folders;
  ASSERT_TRUE(store_->ListFolders(store_->topFolderId(), &folders).ok());
  for (const FolderInfo& folder : folders) EXPECT_EQ(folder.name.find('\\'), std::string::npos) << folder.name;
  std::string uid = store_->storeId().substr(4, kUidSize);
  EXPECT_TRUE(store_->GetFolder(MakeEntryId(uid, EntryKind::kFolderKind, "Made\\Elsewhere"), &f).IsNotFound());

  // Nor may the store's own name, the first folder of every path.
  TestDir other;
  ASSERT_TRUE(fs::create_directory(other.path() + "/Mail"));
  {
    std::ofstream id(other.path() + "/Mail/" + std::string(kIdentityFile));
    id << "uid 00112233445566778899aabbccddeeff\nname Personal\\Folders\n";
  }
  std::shared_ptr<MessageStore> named;
  Status s = MessageStore::Open(other.path() + "/Mail", &named);
  EXPECT_EQ(s.code(), Status::Code::kInvalidArgument);
  EXPECT_NE(s.message().find("backslash"), std::string::npos) << s.message();
}

TEST_F(MessageStoreTest, ItemsCarryTheMailsProperties) {
  EntryId plain = Put("plain.eml");
  Put("calendar.eml");
  std::size_t count = 0;
  ASSERT_TRUE(store_->CountItems(Inbox(), &count).ok());
  EXPECT_EQ(count, 2u);
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(store_->ReadItem(plain, &item).ok());
  EXPECT_EQ(item->content.subject, "Lunch on Thursday");
  EXPECT_EQ(item->info.receivedMicros, 1772525727000000);  // the delivery
  EXPECT_EQ(item->info.size, Fixture("plain.eml").size());
  EXPECT_TRUE(item->info.unread);
  EXPECT_EQ(item->info.folderId, Inbox());

  // A file another program put there under its own name: Received header, then Date.
  std::string inbox = store_->root() + "/Inbox";
  std::filesystem::copy_file(QV_TESTDATA_DIR "/store/plain.eml", inbox + "/cur/plain.eml:2,S");
  std::filesystem::copy_file(QV_TESTDATA_DIR "/store/calendar.eml", inbox + "/new/calendar.eml");
  std::vector<ItemInfo> items;
  ASSERT_TRUE(store_->ListItems(Inbox(), &items).ok());
  ASSERT_EQ(items.size(), 4u);
  for (const ItemInfo& i : items) {
    if (i.path.ends_with("plain.eml:2,S")) {
      EXPECT_EQ(i.receivedMicros, 1772525727LL * 1000000);
      EXPECT_FALSE(i.unread);
    }
    if (i.path.ends_with("/calendar.eml")) {
      EXPECT_EQ(i.receivedMicros, 1773050400LL * 1000000);
    }
  }
}

// Mail under names without a delivery time must be read for its received
// time; a folder listed again reads only what changed since.
TEST_F(MessageStoreTest, ListingReadsEachMailWithoutADeliveryTimeOnce) {
  std::string cur = store_->root() + "/Inbox/cur/";
  auto write = [](const std::string& path, int day) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "Date: " << day << " Mar 2026 10:00:00 +0000\nSubject: day " << day << "\n\nx\n";
  };
  for (int day = 1; day <= 3; ++day) write(cur + "mail" + std::to_string(day) + ".eml:2,S", day);
  EntryId delivered = Put("plain.eml");
  int reads = 0;
  SetFaultHook([&reads](std::string_view op) {
    reads += op == "ReadItem";
    return 0;
  });
  auto received = [&] {
    std::vector<ItemInfo> items;
    EXPECT_TRUE(store_->ListItems(Inbox(), &items).ok());
    std::map<std::string, std::int64_t> times;
    for (const ItemInfo& i : items) times[i.path.substr(i.path.rfind('/') + 1)] = i.receivedMicros;
    return times;
  };
  const std::int64_t kMar1 = 1772359200LL * 1000000, kDay = 86400LL * 1000000;
  std::map<std::string, std::int64_t> first = received();
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(first["mail1.eml:2,S"], kMar1);
  EXPECT_EQ(first["mail3.eml:2,S"], kMar1 + 2 * kDay);
  reads = 0;
  EXPECT_EQ(received(), first);
  EXPECT_EQ(reads, 0);
  // Another program rewrites one of them: only that one is read again.
  write(cur + "mail2.eml:2,S", 12);
  std::map<std::string, std::int64_t> again = received();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(again["mail2.eml:2,S"], kMar1 + 11 * kDay);
  EXPECT_EQ(again.size(), 4u);
  ItemInfo info;
  ASSERT_TRUE(store_->GetItemInfo(delivered, &info).ok());
  EXPECT_EQ(info.receivedMicros, 1772525727000000);
}

// The store's folder index follows what it does itself and what other
// programs do to the folder.
TEST_F(MessageStoreTest, LookUpsFollowChangesFromHereAndElsewhere) {
  namespace fs = std::filesystem;
  EntryId a = Put("plain.eml"), b = Put("attachment.eml");
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(store_->ReadItem(a, &item).ok());  // the index is made
  EntryId c = Put("calendar.eml");
  ASSERT_TRUE(store_->ReadItem(c, &item).ok());
  EXPECT_EQ(item->content.kind, ItemKind::kAppointment);
  ASSERT_TRUE(store_->SetUnread(a, false).ok());
  ASSERT_TRUE(store_->ReadItem(a, &item).ok());
  EXPECT_FALSE(item->info.unread);
  ASSERT_TRUE(store_->RemoveAttachments(b, {}).ok());
  ASSERT_TRUE(store_->ReadItem(b, &item).ok());
  EXPECT_TRUE(item->content.attachments.empty());
  EntryId moved;
  ASSERT_TRUE(store_->Move(c, store_->StandardFolderId(StandardFolder::kDrafts), &moved).ok());
  EXPECT_TRUE(store_->ReadItem(c, &item).IsNotFound());
  ASSERT_TRUE(store_->ReadItem(moved, &item).ok());
  ASSERT_TRUE(store_->Delete(b).ok());
  EXPECT_TRUE(store_->ReadItem(b, &item).IsNotFound());

  // Elsewhere: a mail marked read and one removed by another client, one added.
  std::string inbox = store_->root() + "/Inbox";
  ASSERT_TRUE(store_->ReadItem(a, &item).ok());
  fs::rename(item->info.path, item->info.path + "F");  // flagged: ":2,SF"
  ASSERT_TRUE(store_->ReadItem(a, &item).ok());
  EXPECT_TRUE(item->info.path.ends_with(":2,SF")) << item->info.path;
  ASSERT_TRUE(store_->ReadItem(moved, &item).ok());
  fs::remove(item->info.path);
  EXPECT_TRUE(store_->ReadItem(moved, &item).IsNotFound());
  fs::copy_file(QV_TESTDATA_DIR "/store/plain.eml", inbox + "/new/added.eml");
  std::string uid = store_->storeId().substr(4, kUidSize);
  EXPECT_TRUE(store_->ReadItem(MakeEntryId(uid, EntryKind::kMessageKind, "Inbox", "added.eml"), &item).ok());
  std::vector<ItemInfo> items;
  ASSERT_TRUE(store_->ListItems(Inbox(), &items).ok());
  EXPECT_EQ(items.size(), 2u);
}

TEST_F(MessageStoreTest, MoveChangesTheIdAndKeepsTheMail) {
  EntryId id = Put("attachment.eml");
  ASSERT_TRUE(store_->SetUnread(id, false).ok());
  EntryId deleted = store_->StandardFolderId(StandardFolder::kDeletedItems);
  EntryId moved;
  ASSERT_TRUE(store_->Move(id, deleted, &moved).ok());
  EXPECT_NE(moved, id);
  std::shared_ptr<const Item> item;
  EXPECT_TRUE(store_->ReadItem(id, &item).IsNotFound());
  ASSERT_TRUE(store_->ReadItem(moved, &item).ok());
  std::string bytes;
  ASSERT_TRUE(maildir::ReadFile(item->info.path, &bytes).ok());
  EXPECT_EQ(bytes, Fixture("attachment.eml"));
  EXPECT_FALSE(item->info.unread);
  EXPECT_EQ(item->info.folderId, deleted);
  EXPECT_EQ(item->info.receivedMicros, 1772525727000000);
  std::size_t inInbox = 9;
  ASSERT_TRUE(store_->CountItems(Inbox(), &inInbox).ok());
  EXPECT_EQ(inInbox, 0u);
}

TEST_F(MessageStoreTest, AttachmentsCanBeRemoved) {
  EntryId id = Put("attachment.eml");
  std::shared_ptr<const Item> before, after;
  ASSERT_TRUE(store_->ReadItem(id, &before).ok());
  ASSERT_EQ(before->content.attachments.size(), 2u);
  ASSERT_TRUE(store_->RemoveAttachments(id, {}).ok());
  ASSERT_TRUE(store_->ReadItem(id, &after).ok());  // same id
  EXPECT_TRUE(after->content.attachments.empty());
  EXPECT_LT(after->info.size, before->info.size);
  EXPECT_EQ(after->info.creationMicros, before->info.creationMicros);
  EXPECT_EQ(after->content.body, before->content.body);
  EXPECT_TRUE(std::filesystem::is_empty(store_->root() + "/Inbox/tmp"));
}

// Once a folder is known, finding, moving and delivering mail reads no whole
// folder, however many mails it holds: the cost stays the same at any size.
TEST_F(MessageStoreTest, LookUpsMovesAndDeliveriesReadNoWholeFolder) {
  FolderInfo spam;
  ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Spam", &spam).ok());
  const EntryId deleted = store_->StandardFolderId(StandardFolder::kDeletedItems);
  std::vector<EntryId> ids;
  for (int i = 0; i < 40; ++i) ids.push_back(Put("plain.eml", spam.id));
  Put("plain.eml", deleted);
  std::vector<ItemInfo> items;
  for (const EntryId& folder : {spam.id, deleted, Inbox()}) ASSERT_TRUE(store_->ListItems(folder, &items).ok());
  int listings = 0;
  SetFaultHook([&listings](std::string_view op) {
    listings += op == maildir::kListFault;
    return 0;
  });
  std::shared_ptr<const Item> item;
  for (std::size_t i = 0; i < ids.size(); i += 2) {
    EntryId moved;
    ASSERT_TRUE(store_->Move(ids[i], deleted, &moved).ok());
    ASSERT_TRUE(store_->ReadItem(moved, &item).ok());
    ASSERT_TRUE(store_->ReadItem(ids[i + 1], &item).ok());
    ASSERT_TRUE(store_->SetUnread(ids[i + 1], false).ok());
    Put("plain.eml");
  }
  EXPECT_EQ(listings, 0);
}

// Once a folder is found, finding it again looks only at its directory: moving
// mail into Deleted Items and reading the moved mail, as the start-up trim
// does for each mail, searches the disk for no folder.
TEST_F(MessageStoreTest, KnownFoldersAreFoundWithoutSearchingTheDisk) {
  FolderInfo spam;
  ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Spam", &spam).ok());
  const EntryId deleted = store_->StandardFolderId(StandardFolder::kDeletedItems);
  std::vector<EntryId> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(Put("plain.eml", spam.id));
  std::vector<ItemInfo> items;
  for (const EntryId& folder : {spam.id, deleted}) ASSERT_TRUE(store_->ListItems(folder, &items).ok());
  int searches = 0;
  SetFaultHook([&searches](std::string_view op) {
    searches += op == kFindFolderFault;
    return 0;
  });
  std::shared_ptr<const Item> item;
  FolderInfo info;
  for (const EntryId& id : ids) {
    EntryId moved;
    ASSERT_TRUE(store_->Move(id, deleted, &moved).ok());
    ASSERT_TRUE(store_->ReadItem(moved, &item).ok());
    ASSERT_TRUE(store_->GetFolder(deleted, &info).ok());
    ASSERT_TRUE(store_->GetFolder(spam.id, &info).ok());
  }
  std::size_t count = 0;
  ASSERT_TRUE(store_->CountItems(deleted, &count).ok());
  EXPECT_EQ(count, ids.size());
  EXPECT_EQ(searches, 0);
}

// What the store knows of a folder's directory gives way to what another
// program does: a folder removed is gone, a standard folder removed is made
// again when mail goes there, and one made under a standard folder's first
// name shows from the next listing of the folders on.
TEST_F(MessageStoreTest, KnownFoldersFollowTheirDirectories) {
  namespace fs = std::filesystem;
  FolderInfo work;
  ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Work", &work).ok());
  FolderInfo info;
  ASSERT_TRUE(store_->GetFolder(work.id, &info).ok());
  fs::remove_all(store_->root() + "/Work");
  EXPECT_TRUE(store_->GetFolder(work.id, &info).IsNotFound());
  std::vector<ItemInfo> items;
  EXPECT_TRUE(store_->ListItems(work.id, &items).IsNotFound());

  const EntryId deleted = store_->StandardFolderId(StandardFolder::kDeletedItems);
  EntryId moved;
  ASSERT_TRUE(store_->Move(Put("plain.eml"), deleted, &moved).ok());
  fs::remove_all(store_->root() + "/Deleted Items");
  ASSERT_TRUE(store_->Move(Put("plain.eml"), deleted, &moved).ok());
  EXPECT_TRUE(maildir::IsMaildir(store_->root() + "/Trash"));
  std::size_t count = 0;
  ASSERT_TRUE(store_->CountItems(deleted, &count).ok());
  EXPECT_EQ(count, 1u);

  // Another program makes "Deleted Items" again, with a mail in it.
  ASSERT_TRUE(maildir::Create(store_->root() + "/Deleted Items").ok());
  fs::copy_file(QV_TESTDATA_DIR "/store/plain.eml", store_->root() + "/Deleted Items/cur/other:2,S");
  fs::copy_file(QV_TESTDATA_DIR "/store/plain.eml", store_->root() + "/Deleted Items/cur/else:2,S");
  std::vector<FolderInfo> folders;
  ASSERT_TRUE(store_->ListFolders(store_->topFolderId(), &folders).ok());
  ASSERT_TRUE(store_->CountItems(deleted, &count).ok());
  EXPECT_EQ(count, 2u);
  ASSERT_TRUE(store_->Move(Put("plain.eml"), deleted, &moved).ok());
  ASSERT_TRUE(store_->CountItems(deleted, &count).ok());
  EXPECT_EQ(count, 3u);
}

// Another program (a reader of the Inbox) renames the mail between the
// store's finding it and its move: the move finds it again and goes on.
TEST_F(MessageStoreTest, MoveFindsAMailAnotherProgramJustRenamed) {
  EntryId id;
  ASSERT_TRUE(store_->Deliver(Inbox(), Fixture("plain.eml"), {}, &id).ok());  // into new/
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(store_->ReadItem(id, &item).ok());
  const std::string inNew = item->info.path;
  const std::string cur = store_->root() + "/Inbox/cur/" + inNew.substr(inNew.rfind('/') + 1) + ":2,S";
  bool renamed = false;
  SetFaultHook([&](std::string_view op) {
    if (op == "LinkMail" && !renamed) renamed = std::rename(inNew.c_str(), cur.c_str()) == 0;
    return 0;
  });
  FolderInfo spam;
  ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Spam", &spam).ok());
  EntryId moved;
  Status s = store_->Move(id, spam.id, &moved);
  ASSERT_TRUE(renamed);
  ASSERT_TRUE(s.ok()) << s.message();
  ASSERT_TRUE(store_->ReadItem(moved, &item).ok());
  EXPECT_FALSE(item->info.unread);  // the other program's flag is kept
  std::size_t inInbox = 9;
  ASSERT_TRUE(store_->CountItems(Inbox(), &inInbox).ok());
  EXPECT_EQ(inInbox, 0u);
  EXPECT_TRUE(store_->Move(id, spam.id, &moved).IsNotFound());  // really gone from there
}

// A mail that comes back to a folder it left comes under a name that folder
// never held, with its flags and its received time.
TEST_F(MessageStoreTest, MovedMailGetsANameItsNewFolderNeverHeld) {
  std::string cur = store_->root() + "/Inbox/cur/";
  { std::ofstream(cur + "1772525727.M1P2Q3.other,S=1234,W=1260:2,FS") << Fixture("plain.eml"); }
  { std::ofstream(cur + "plain.eml:2,S") << Fixture("plain.eml"); }
  std::vector<ItemInfo> before;
  ASSERT_TRUE(store_->ListItems(Inbox(), &before).ok());
  ASSERT_EQ(before.size(), 2u);
  const EntryId drafts = store_->StandardFolderId(StandardFolder::kDrafts);
  std::set<std::string> names;
  for (const ItemInfo& info : before) {
    EntryId there, back;
    ASSERT_TRUE(store_->Move(info.id, drafts, &there).ok());
    ASSERT_TRUE(store_->Move(there, Inbox(), &back).ok());
    EXPECT_NE(back, info.id);
    std::shared_ptr<const Item> item;
    ASSERT_TRUE(store_->ReadItem(back, &item).ok());
    EXPECT_EQ(item->info.receivedMicros, info.receivedMicros) << info.path;
    EXPECT_FALSE(item->info.unread);
    names.insert(item->info.path.substr(item->info.path.rfind('/') + 1));
  }
  std::set<std::string> flags;
  for (const std::string& n : names) flags.insert(n.substr(n.find(":2,")));
  EXPECT_EQ(flags, (std::set<std::string>{":2,FS", ":2,S"}));
}

// The list of a large folder takes only what the file names tell: the same
// mails in the same order with the same read state and delivery times as the
// complete listing, without looking at one mail file. Sizes and file times
// come when asked for, from the file, not from a size field of the name.
TEST_F(MessageStoreTest, NamesOnlyListingLooksAtNoMailFile) {
  std::string cur = store_->root() + "/Inbox/cur/";
  for (int i = 0; i < 6; ++i) {
    EntryId id = Put(i % 2 ? "plain.eml" : "attachment.eml");
    if (i % 3 == 0) {
      ASSERT_TRUE(store_->SetUnread(id, false).ok());
    }
  }
  // Another program's names: a size field that no longer fits the file, and
  // a name without a delivery time.
  { std::ofstream(cur + "1772525700.M1P2Q3.other,S=99999,W=100100:2,FS") << Fixture("plain.eml"); }
  { std::ofstream(cur + "plain.eml:2,") << Fixture("plain.eml"); }
  std::vector<ItemInfo> complete, named;
  ASSERT_TRUE(store_->ListItems(Inbox(), &complete).ok());
  int stats = 0;
  SetFaultHook([&stats](std::string_view op) {
    stats += op == kStatMailFault;
    return 0;
  });
  ASSERT_TRUE(store_->ListItems(Inbox(), &named, ItemListing::kNamesOnly).ok());
  EXPECT_EQ(stats, 0) << "the names-only listing looked at mail files";
  ASSERT_EQ(named.size(), complete.size());
  ASSERT_EQ(named.size(), 8u);
  for (std::size_t i = 0; i < named.size(); ++i) {
    SCOPED_TRACE(complete[i].path);
    EXPECT_EQ(named[i].id, complete[i].id);
    EXPECT_EQ(named[i].folderId, complete[i].folderId);
    EXPECT_EQ(named[i].path, complete[i].path);
    EXPECT_EQ(named[i].unread, complete[i].unread);
    EXPECT_FALSE(named[i].fileKnown);
    EXPECT_TRUE(complete[i].fileKnown);
    const bool delivered = maildir::DeliveryTimeOf(maildir::UniqueOf(named[i].path.substr(cur.size()))).has_value();
    EXPECT_EQ(named[i].receivedKnown, delivered);
    if (delivered) {
      EXPECT_EQ(named[i].receivedMicros, complete[i].receivedMicros);
    }
  }
  // The size field is a hint until the file is looked at.
  auto other = std::find_if(named.begin(), named.end(), [](const ItemInfo& i) { return i.path.find(",S=") != std::string::npos; });
  ASSERT_NE(other, named.end());
  EXPECT_EQ(other->size, 99999u);
  std::vector<ItemInfo> completed = named;
  for (ItemInfo& info : completed) store_->CompleteFileInfo(&info);
  EXPECT_EQ(stats, 8);
  store_->CompleteReceivedTimes(&completed);
  for (std::size_t i = 0; i < completed.size(); ++i) {
    SCOPED_TRACE(complete[i].path);
    EXPECT_TRUE(completed[i].fileKnown);
    EXPECT_EQ(completed[i].size, complete[i].size);
    EXPECT_EQ(completed[i].creationMicros, complete[i].creationMicros);
    EXPECT_EQ(completed[i].receivedMicros, complete[i].receivedMicros);
  }
  // The store's index of names still finds every mail.
  SetFaultHook(nullptr);
  for (const ItemInfo& info : named) {
    std::shared_ptr<const Item> item;
    EXPECT_TRUE(store_->ReadItem(info.id, &item).ok()) << info.path;
  }
}

// New bytes get a new name, without the old name's size fields, which
// readers trust: "Broken physical size" otherwise.
TEST_F(MessageStoreTest, RewrittenMailGetsANewNameWithoutStaleSizes) {
  std::string cur = store_->root() + "/Inbox/cur/";
  const std::string old = "1772525727.M1P2Q3.other,S=1234,W=1260";
  { std::ofstream(cur + old + ":2,S") << Fixture("attachment.eml"); }
  std::string uid = store_->storeId().substr(4, kUidSize);
  const EntryId id = MakeEntryId(uid, EntryKind::kMessageKind, "Inbox", old);
  std::shared_ptr<const Item> before;
  ASSERT_TRUE(store_->ReadItem(id, &before).ok());
  ASSERT_TRUE(store_->RemoveAttachments(id, {}).ok());
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(cur)) files.push_back(e.path().filename());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].find(old), std::string::npos) << files[0];
  EXPECT_EQ(files[0].find(",S="), std::string::npos) << files[0];
  EXPECT_EQ(files[0].find(",W="), std::string::npos) << files[0];
  EXPECT_TRUE(files[0].ends_with(":2,S")) << files[0];
  std::shared_ptr<const Item> after;
  ASSERT_TRUE(store_->ReadItem(id, &after).ok());  // the old identifier still finds it
  EXPECT_TRUE(after->content.attachments.empty());
  EXPECT_EQ(after->info.receivedMicros, before->info.receivedMicros);
}

TEST_F(MessageStoreTest, InjectedFaultsFailTheCalls) {
  EntryId id = Put("plain.eml");
  std::string failing;
  SetFaultHook([&failing](std::string_view op) { return op == failing ? 1 : 0; });
  std::shared_ptr<const Item> item;
  std::vector<FolderInfo> folders;
  std::vector<ItemInfo> items;
  std::size_t count;
  EntryId out;
  struct Case {
    const char* op;
    std::function<Status()> call;
  } cases[] = {
      {"ReadItem", [&] { return store_->ReadItem(id, &item); }},
      {"ListFolders", [&] { return store_->ListFolders(store_->topFolderId(), &folders); }},
      {"ListItems", [&] { return store_->ListItems(Inbox(), &items); }},
      {"CountItems", [&] { return store_->CountItems(Inbox(), &count); }},
      {"Move", [&] { return store_->Move(id, store_->topFolderId(), &out); }},
      {"Delete", [&] { return store_->Delete(id); }},
      {"SetUnread", [&] { return store_->SetUnread(id, false); }},
      {"RemoveAttachments", [&] { return store_->RemoveAttachments(id, {}); }},
      {"Deliver", [&] { return store_->Deliver(Inbox(), "x", {}, &out); }},
      {"CreateFolder",
       [&] {
         FolderInfo f;
         return store_->CreateFolder(store_->topFolderId(), "X", &f);
       }},
  };
  for (const Case& c : cases) {
    failing = c.op;
    EXPECT_TRUE(c.call().IsInjected()) << c.op;
  }
  failing.clear();
  ASSERT_TRUE(store_->ReadItem(id, &item).ok());  // nothing was changed
  EXPECT_TRUE(item->info.unread);
  ASSERT_TRUE(store_->CountItems(Inbox(), &count).ok());
  EXPECT_EQ(count, 1u);
}

// The parsed mails the store keeps for later readers: ordinary mails by the
// dozen, but no more than a few megabytes of them, and none that alone is
// larger; a mail not kept is parsed afresh at each read.
TEST_F(MessageStoreTest, ParsedMailsAreKeptWithinAByteBound) {
  auto deliver = [this](std::size_t bodyBytes) {
    EntryId id;
    const std::string mail = "Subject: big\r\n\r\n" + std::string(bodyBytes, 'b') + "\r\n";
    EXPECT_TRUE(store_->Deliver(Inbox(), mail, {}, &id).ok());
    return id;
  };
  // A small mail is shared by the readers that follow.
  const EntryId small = deliver(100);
  std::shared_ptr<const Item> first, again;
  ASSERT_TRUE(store_->ReadItem(small, &first).ok());
  ASSERT_TRUE(store_->ReadItem(small, &again).ok());
  EXPECT_EQ(first, again);
  // A 12 MB mail is not kept.
  const EntryId huge = deliver(12u << 20);
  ASSERT_TRUE(store_->ReadItem(huge, &first).ok());
  EXPECT_EQ(first.use_count(), 1) << "the store keeps a mail of 12 MB";
  ASSERT_TRUE(store_->ReadItem(huge, &again).ok());
  EXPECT_NE(first.get(), again.get());
  EXPECT_EQ(again->content.body.size(), (12u << 20) + 2);
  // Twenty mails of 1 MB: the newest are kept, a few megabytes in all.
  std::vector<std::shared_ptr<const Item>> read;
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(store_->ReadItem(deliver(1u << 20), &first).ok());
    read.push_back(first);
  }
  std::size_t kept = 0;
  for (const auto& item : read) kept += item.use_count() > 1 ? item->content.body.capacity() : 0;
  EXPECT_GT(kept, 0u);
  EXPECT_LE(kept, std::size_t{8} << 20);
  EXPECT_GT(read.back().use_count(), 1) << "the newest mail is kept";
}

}  // namespace
}  // namespace store
