// Stores as other mail programs leave them: Dovecot's Maildir++ and fs
// layouts, read in place, and written only where the client writes.
#include "platform/store/folder_layout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/store/message_store.h"
#include "platform/store/profile.h"
#include "platform/store/test_dir.h"
#include "platform/win/ui_thread.h"

namespace store {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A maildir with n small mails in cur/ (and Dovecot's files beside them).
void MakeMaildir(const fs::path& dir, int n, bool dovecotFiles = true) {
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir / sub);
  for (int i = 0; i < n; ++i)
    Write(dir / "cur" / ("17000000" + std::to_string(10 + i) + ".M1P2.vm,S=60,W=62:2,S"),
          "From: a" + std::to_string(i) + "@example.org\r\nSubject: note\r\n\r\nhello\r\n");
  if (dovecotFiles) {
    Write(dir / "dovecot-uidlist", "3 V1 N1 G0\n");
    Write(dir / "dovecot.index.log", std::string(40, '\1'));
    Write(dir / "dovecot.index.cache", std::string(40, '\2'));
  }
}

// What Dovecot 2.3 leaves with its default mail_location = maildir:~/Maildir.
void MakeMaildirPlusPlus(const fs::path& root) {
  MakeMaildir(root, 3);
  for (const char* f : {".Work", ".Work.Sub.Deep", ".Spam", ".Entw&APw-rfe", ".Trash", ".INBOX.Later"}) {
    MakeMaildir(root / f, 2);
    Write(root / f / "maildirfolder", "");
  }
  Write(root / "dovecot-uidvalidity", "6b396bb0\n");
  Write(root / "dovecot-uidvalidity.6b396bb0", "");
  Write(root / "dovecot-keywords", "0 $Junk\n");
  Write(root / "dovecot.list.index.log", std::string(20, '\3'));
  Write(root / "subscriptions", "V\t2\n\nWork\nSpam\n");
  Write(root / ".notes", "a dot file\n");
  fs::create_directories(root / ".cache" / "x");  // a dot folder that is no maildir
  MakeMaildir(root / ".bad&name", 1);             // a name that is no modified UTF-7
}

// What Dovecot 2.3 leaves with LAYOUT=fs:INBOX=~/Maildir/INBOX.
void MakeDovecotFs(const fs::path& root) {
  MakeMaildir(root / "INBOX", 3);
  MakeMaildir(root / "Work" / "Sub", 2);  // Work/ itself holds no maildir
  MakeMaildir(root / "Spam", 2);
  MakeMaildir(root / "Entw&APw-rfe", 1);
  MakeMaildir(root / "Sent", 1);
  Write(root / "dovecot-uidvalidity", "6b396bb0\n");
  Write(root / "dovecot.list.index.log", std::string(20, '\3'));
}

// Every file and folder below dir with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string rel = e.path().lexically_relative(dir).string();
    if (e.is_directory()) {
      files[rel + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      files[rel] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return files;
}

class FolderLayoutTest : public ::testing::Test {
 protected:
  void TearDown() override { SetProfile({}); }

  std::shared_ptr<MessageStore> Open(const fs::path& root) {
    std::shared_ptr<MessageStore> s;
    Status st = MessageStore::Open(root.string(), &s);
    EXPECT_TRUE(st.ok()) << st.message();
    return s;
  }
  // The folder at a path of names below the top folder.
  static EntryId Find(MessageStore& s, const std::vector<std::string>& path) {
    EntryId id = s.topFolderId();
    for (const std::string& name : path) {
      std::vector<FolderInfo> subs;
      EXPECT_TRUE(s.ListFolders(id, &subs).ok());
      EntryId next;
      for (const FolderInfo& f : subs)
        if (f.name == name) next = f.id;
      if (next.empty()) return next;
      id = next;
    }
    return id;
  }
  static std::vector<std::string> Names(MessageStore& s, const EntryId& folder) {
    std::vector<FolderInfo> subs;
    EXPECT_TRUE(s.ListFolders(folder, &subs).ok());
    std::vector<std::string> names;
    for (const FolderInfo& f : subs) names.push_back(f.name);
    return names;
  }
  static std::size_t Count(MessageStore& s, const EntryId& folder) {
    std::vector<ItemInfo> items;
    EXPECT_TRUE(s.ListItems(folder, &items).ok());
    std::size_t n = 0;
    EXPECT_TRUE(s.CountItems(folder, &n).ok());
    EXPECT_EQ(n, items.size());
    return items.size();
  }

  TestDir dir_;
};

TEST_F(FolderLayoutTest, AMaildirPlusPlusStoreIsReadWithTheRootAsItsInbox) {
  const fs::path root = dir_.path() + "/Maildir";
  MakeMaildirPlusPlus(root);
  auto s = Open(root);
  EXPECT_EQ(s->layout(), LayoutKind::kMaildirPlusPlus) << s->layoutReason();
  EXPECT_EQ(Names(*s, s->topFolderId()),
            (std::vector<std::string>{"Deleted Items", "Entw\xC3\xBCrfe", "Inbox", "Spam", "Work"}));
  EXPECT_EQ(Names(*s, Find(*s, {"Work"})), std::vector<std::string>{"Sub"});
  EXPECT_EQ(Names(*s, Find(*s, {"Work", "Sub"})), std::vector<std::string>{"Deep"});
  EXPECT_EQ(Names(*s, Find(*s, {"Inbox"})), std::vector<std::string>{"Later"});
  const struct {
    std::vector<std::string> path;
    std::size_t mails;
  } kCounts[] = {{{"Inbox"}, 3},         {{"Work"}, 2},   {{"Work", "Sub"}, 0},  // Sub: only a name
                 {{"Work", "Sub", "Deep"}, 2}, {{"Spam"}, 2}, {{"Entw\xC3\xBCrfe"}, 2},
                 {{"Deleted Items"}, 2}, {{"Inbox", "Later"}, 2}};
  for (const auto& c : kCounts) {
    EntryId id = Find(*s, c.path);
    ASSERT_FALSE(id.empty()) << c.path.back();
    EXPECT_EQ(Count(*s, id), c.mails) << c.path.back();
  }
  EXPECT_EQ(Find(*s, {"Inbox"}), s->StandardFolderId(StandardFolder::kInbox));
  EXPECT_EQ(Find(*s, {"Deleted Items"}), s->StandardFolderId(StandardFolder::kDeletedItems));
  // The top folder has no mail of its own; the mails of the root are the Inbox's.
  EXPECT_EQ(Count(*s, s->topFolderId()), 0u);
  std::shared_ptr<const Item> item;
  std::vector<ItemInfo> inbox;
  ASSERT_TRUE(s->ListItems(s->StandardFolderId(StandardFolder::kInbox), &inbox).ok());
  ASSERT_TRUE(s->ReadItem(inbox[0].id, &item).ok());
  EXPECT_EQ(fs::path(item->info.path).parent_path(), root / "cur");
}

TEST_F(FolderLayoutTest, ADovecotFsStoreIsReadWithItsInboxAndNameOnlyParents) {
  const fs::path root = dir_.path() + "/Maildir";
  MakeDovecotFs(root);
  auto s = Open(root);
  EXPECT_EQ(s->layout(), LayoutKind::kFs) << s->layoutReason();
  EXPECT_EQ(Names(*s, s->topFolderId()),
            (std::vector<std::string>{"Entw\xC3\xBCrfe", "Inbox", "Sent Items", "Spam", "Work"}));
  EXPECT_EQ(Count(*s, s->StandardFolderId(StandardFolder::kInbox)), 3u);
  EXPECT_EQ(Count(*s, Find(*s, {"Work"})), 0u);
  EXPECT_EQ(Count(*s, Find(*s, {"Work", "Sub"})), 2u);
  EXPECT_EQ(Count(*s, Find(*s, {"Entw\xC3\xBCrfe"})), 1u);
  EXPECT_EQ(Count(*s, s->StandardFolderId(StandardFolder::kSentItems)), 1u);
}

TEST_F(FolderLayoutTest, OpeningAndReadingAStoreThatHoldsMailWritesNothing) {
  for (bool plusPlus : {true, false}) {
    const fs::path root = dir_.path() + (plusPlus ? "/pp" : "/fs");
    plusPlus ? MakeMaildirPlusPlus(root) : MakeDovecotFs(root);
    const auto before = Snapshot(root);
    {
      auto s = Open(root);
      std::function<void(const EntryId&)> walk = [&](const EntryId& folder) {
        std::vector<ItemInfo> items;
        EXPECT_TRUE(s->ListItems(folder, &items).ok());
        for (const ItemInfo& i : items) {
          std::shared_ptr<const Item> item;
          EXPECT_TRUE(s->ReadItem(i.id, &item).ok());
        }
        std::vector<FolderInfo> subs;
        EXPECT_TRUE(s->ListFolders(folder, &subs).ok());
        for (const FolderInfo& f : subs) walk(f.id);
      };
      walk(s->topFolderId());
      for (StandardFolder f : kStandardFolders) {
        FolderInfo info;
        EXPECT_TRUE(s->GetFolder(s->StandardFolderId(f), &info).ok()) << StandardFolderName(f);
        EXPECT_EQ(info.name, StandardFolderName(f));
        std::size_t n = 0;
        EXPECT_TRUE(s->CountItems(s->StandardFolderId(f), &n).ok());
      }
    }
    EXPECT_EQ(Snapshot(root), before) << root;
  }
}

TEST_F(FolderLayoutTest, TheStoreIdStaysAndTheIdentityComesWithTheFirstChange) {
  const fs::path root = dir_.path() + "/Maildir";
  MakeMaildirPlusPlus(root);
  EntryId first, second;
  {
    auto s = Open(root);
    first = s->storeId();
  }
  {
    auto s = Open(root);
    second = s->storeId();
    EXPECT_FALSE(fs::exists(root / ".quorvane-store"));
    std::vector<ItemInfo> items;
    ASSERT_TRUE(s->ListItems(s->StandardFolderId(StandardFolder::kInbox), &items).ok());
    ASSERT_FALSE(items.empty());
    ASSERT_TRUE(s->SetUnread(items[0].id, true).ok());
    EXPECT_TRUE(fs::exists(root / ".quorvane-store"));
  }
  EXPECT_EQ(first, second);
  auto s = Open(root);
  EXPECT_EQ(s->storeId(), first);
}

TEST_F(FolderLayoutTest, StandardFoldersAreMadeUnderTheirCommonNamesWhenMailGoesThere) {
  for (bool plusPlus : {true, false}) {
    const fs::path root = dir_.path() + (plusPlus ? "/pp" : "/fs");
    MakeMaildir(plusPlus ? root : root / "INBOX", 3);
    auto s = Open(root);
    const EntryId deleted = s->StandardFolderId(StandardFolder::kDeletedItems);
    EXPECT_EQ(Names(*s, s->topFolderId()), std::vector<std::string>{"Inbox"});
    std::vector<ItemInfo> items;
    ASSERT_TRUE(s->ListItems(s->StandardFolderId(StandardFolder::kInbox), &items).ok());
    ASSERT_EQ(items.size(), 3u);
    EntryId moved;
    ASSERT_TRUE(s->Move(items[0].id, deleted, &moved).ok());
    EXPECT_TRUE(maildir::IsMaildir((root / (plusPlus ? ".Trash" : "Trash")).string()));
    EXPECT_EQ(Names(*s, s->topFolderId()), (std::vector<std::string>{"Deleted Items", "Inbox"}));
    EXPECT_EQ(Count(*s, deleted), 1u);
    // Only that one: none of the others, nor the old names.
    for (const char* name : {"Deleted Items", ".Deleted Items", "Calendar", ".Calendar", "Sent", ".Sent", "Drafts"})
      EXPECT_FALSE(fs::exists(root / name)) << name;
    if (plusPlus) {
      EXPECT_TRUE(fs::exists(root / ".Trash" / "maildirfolder"));
    }
  }
}

TEST_F(FolderLayoutTest, WatchingForNewMailMakesAMissingInbox) {
  const fs::path root = dir_.path() + "/Mail";
  MakeMaildir(root / "Work", 2);
  auto s = Open(root);
  EXPECT_EQ(s->layout(), LayoutKind::kFs);
  std::uint32_t connection = 0;
  ASSERT_TRUE(s->AdviseNewMail([](const NewMailEvent&) {}, &connection).ok());
  EXPECT_TRUE(maildir::IsMaildir((root / "Inbox").string()));
  EXPECT_TRUE(fs::exists(root / ".quorvane-store"));
  EXPECT_TRUE(s->UnadviseNewMail(connection).ok());
}

TEST_F(FolderLayoutTest, MailDeliveredIntoAMaildirPlusPlusRootIsNewMailOfTheInbox) {
  win::SetUiThread();
  win::RunPendingUiTasks();
  const fs::path root = dir_.path() + "/Maildir";
  MakeMaildirPlusPlus(root);
  auto s = Open(root);
  std::vector<NewMailEvent> events;
  std::uint32_t connection = 0;
  ASSERT_TRUE(s->AdviseNewMail([&](const NewMailEvent& e) { events.push_back(e); }, &connection).ok());
  // As a delivery agent does it: tmp/, then new/.
  Write(root / "tmp" / "1772525727.M1P2.vm", "Subject: dropped\r\n\r\nhello\r\n");
  fs::rename(root / "tmp" / "1772525727.M1P2.vm", root / "new" / "1772525727.M1P2.vm");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (events.empty() && std::chrono::steady_clock::now() < end) {
    win::RunPendingUiTasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].folderId, s->StandardFolderId(StandardFolder::kInbox));
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(s->ReadItem(events[0].id, &item).ok());
  EXPECT_EQ(item->content.subject, "dropped");
  EXPECT_EQ(fs::path(item->info.path).parent_path().parent_path(), root);  // new/ or, once announced, cur/
  EXPECT_TRUE(s->UnadviseNewMail(connection).ok());
}

TEST_F(FolderLayoutTest, FoldersTheClientMakesLieWhereTheLayoutPutsThem) {
  const fs::path root = dir_.path() + "/Maildir";
  MakeMaildirPlusPlus(root);
  auto s = Open(root);
  const EntryId work = Find(*s, {"Work"});
  FolderInfo made;
  ASSERT_TRUE(s->CreateFolder(work, "Caf\xC3\xA9 & Bar", &made).ok());
  EXPECT_EQ(made.name, "Caf\xC3\xA9 & Bar");
  EXPECT_TRUE(maildir::IsMaildir((root / ".Work.Caf&AOk- &- Bar").string()));
  EXPECT_TRUE(fs::exists(root / ".Work.Caf&AOk- &- Bar" / "maildirfolder"));
  EXPECT_EQ(Names(*s, work), (std::vector<std::string>{"Caf\xC3\xA9 & Bar", "Sub"}));
  // A folder that only its sub-folders' names make is there already; the
  // first mail makes its maildir.
  FolderInfo sub;
  EXPECT_EQ(s->CreateFolder(work, "Sub", &sub).code(), Status::Code::kExists);
  EntryId mail;
  ASSERT_TRUE(s->Deliver(Find(*s, {"Work", "Sub"}), "Subject: x\r\n\r\nx\r\n", {}, &mail).ok());
  EXPECT_TRUE(maildir::IsMaildir((root / ".Work.Sub").string()));
  // Maildir++ cannot hold a dot in a name.
  EXPECT_FALSE(s->CreateFolder(work, "a.b", &made).ok());
  EXPECT_FALSE(s->CreateFolder(s->topFolderId(), "bad\xC3", &made).ok());
}

TEST_F(FolderLayoutTest, TheLayoutFollowsWhatIsOnDiskOrTheProfile) {
  const fs::path base = dir_.path();
  MakeMaildir(base / "client" / "Inbox", 1);
  MakeMaildir(base / "client", 0, false);
  MakeMaildir(base / "rootOnly", 2);
  MakeMaildirPlusPlus(base / "pp");
  MakeDovecotFs(base / "dfs");
  MakeMaildir(base / "plain" / "Work", 1);
  fs::create_directories(base / "empty");
  const struct {
    const char* dir;
    LayoutKind kind;
    const char* reason;
  } kCases[] = {
      {"client", LayoutKind::kFs, "Inbox/ is a maildir"},
      {"rootOnly", LayoutKind::kMaildirPlusPlus, "the root is a maildir that holds mail"},
      {"pp", LayoutKind::kMaildirPlusPlus, "dot folders .Entw&APw-rfe, .INBOX.Later"},
      {"dfs", LayoutKind::kFs, "Inbox/ is a maildir"},
      {"plain", LayoutKind::kFs, "sub-directories (Work/)"},
      {"empty", LayoutKind::kFs, "a new store"},
      {"missing", LayoutKind::kFs, "a new store"},
  };
  for (const auto& c : kCases) {
    LayoutChoice choice = ChooseLayout(SurveyRoot((base / c.dir).string()), "");
    EXPECT_EQ(choice.kind, c.kind) << c.dir;
    EXPECT_NE(choice.reason.find(c.reason), std::string::npos) << c.dir << ": " << choice.reason;
  }
  EXPECT_EQ(ChooseLayout(SurveyRoot((base / "pp").string()), "FS").kind, LayoutKind::kFs);
  EXPECT_EQ(ChooseLayout(SurveyRoot((base / "dfs").string()), "maildir++").kind, LayoutKind::kMaildirPlusPlus);
  EXPECT_NE(ChooseLayout(SurveyRoot((base / "pp").string()), "mbox").reason.find("\"mbox\" is no layout"),
            std::string::npos);
  // What fs leaves out of a Maildir++ store, and the other way round.
  EXPECT_EQ(LayoutLeavesOut(SurveyRoot((base / "pp").string()), LayoutKind::kFs),
            "3 mails lie in the top folder (the root's cur/ and new/); dot folders skipped: .Entw&APw-rfe, "
            ".INBOX.Later, .Spam, .Trash, .Work, .Work.Sub.Deep, .bad&name");
  EXPECT_EQ(LayoutLeavesOut(SurveyRoot((base / "dfs").string()), LayoutKind::kMaildirPlusPlus),
            "sub-directories skipped: Entw&APw-rfe/, INBOX/, Sent/, Spam/, Work/");
  EXPECT_EQ(LayoutLeavesOut(SurveyRoot((base / "dfs").string()), LayoutKind::kFs), "");

  // The profile's layout holds for the stores opened after it is set.
  Profile p;
  p.layout = "fs";
  SetProfile(p);
  auto s = Open(base / "pp");
  EXPECT_EQ(s->layout(), LayoutKind::kFs);
  EXPECT_EQ(s->layoutReason(), "asked for");
}

}  // namespace
}  // namespace store
