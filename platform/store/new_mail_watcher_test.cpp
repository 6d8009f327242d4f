#include "platform/store/new_mail_watcher.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "platform/store/fault.h"
#include "platform/store/message_store.h"
#include "platform/store/test_dir.h"
#include "platform/win/ui_thread.h"

namespace store {
namespace {

// Pumps the user-interface queue until `done` holds; gives up after a minute
// so that a lost notification fails the test instead of hanging it.
template <class Pred>
bool PumpUntil(Pred done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    win::RunPendingUiTasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class NewMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetUiThread();
    win::RunPendingUiTasks();
    ASSERT_TRUE(MessageStore::Open(dir_.path() + "/Mail", &store_).ok());
    ASSERT_TRUE(store_->AdviseNewMail([this](const NewMailEvent& e) { events_.push_back(e); },
                                      &connection_)
                    .ok());
  }
  void TearDown() override {
    if (connection_) store_->UnadviseNewMail(connection_);
  }
  std::string InboxDir() const { return store_->root() + "/Inbox"; }
  EntryId IdOf(const std::string& unique) const {
    std::string uid = store_->storeId().substr(4, kUidSize);
    return MakeEntryId(uid, EntryKind::kMessageKind, "Inbox", unique);
  }

  TestDir dir_;
  std::shared_ptr<MessageStore> store_;
  std::uint32_t connection_ = 0;
  std::vector<NewMailEvent> events_;  // user-interface thread only
};

TEST_F(NewMailTest, MailDroppedByAnotherProgramIsAnnounced) {
  // The maildir way: written in tmp/, renamed into new/.
  WriteFile(InboxDir() + "/tmp/1772525727.M1P2.other", "Subject: dropped\n\nhello\n");
  ASSERT_EQ(::rename((InboxDir() + "/tmp/1772525727.M1P2.other").c_str(),
                     (InboxDir() + "/new/1772525727.M1P2.other").c_str()),
            0);
  // Written straight into new/ and closed.
  WriteFile(InboxDir() + "/new/in-place.eml", "Subject: in place\n\nhello\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 2; }));
  EXPECT_EQ(events_[0].id, IdOf("1772525727.M1P2.other"));
  EXPECT_EQ(events_[1].id, IdOf("in-place.eml"));
  EXPECT_EQ(events_[0].folderId, store_->StandardFolderId(StandardFolder::kInbox));
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(store_->ReadItem(events_[1].id, &item).ok());
  EXPECT_EQ(item->content.subject, "in place");
}

TEST_F(NewMailTest, DeliveryIsAnnouncedOnceAndOnlyForTheInbox) {
  EntryId delivered;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(StandardFolder::kSentItems),
                              "Subject: sent\n\n", {}, &delivered)
                  .ok());
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(StandardFolder::kInbox),
                              "Subject: new\n\n", {}, &delivered)
                  .ok());
  // A move into the Inbox is no new mail.
  EntryId sent, moved;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(StandardFolder::kDrafts), "Subject: d\n\n", {},
                              &sent)
                  .ok());
  ASSERT_TRUE(store_->Move(sent, store_->StandardFolderId(StandardFolder::kInbox), &moved).ok());
  // A marker dropped last: inotify reports in order, so once it arrives any
  // duplicate of the delivery would have arrived too.
  WriteFile(InboxDir() + "/new/marker", "Subject: marker\n\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 2; }));
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].id, delivered);
  EXPECT_EQ(events_[1].id, IdOf("marker"));
}

// The classic delivery: written in tmp/, hard-linked into new/, the tmp/ name
// removed afterwards (at once, or only once the mail was seen).
TEST_F(NewMailTest, LinkedDeliveryIsAnnounced) {
  WriteFile(InboxDir() + "/tmp/1772525727.M1P3.kept", "Subject: linked\n\nhello\n");
  ASSERT_EQ(::link((InboxDir() + "/tmp/1772525727.M1P3.kept").c_str(),
                   (InboxDir() + "/new/1772525727.M1P3.kept").c_str()),
            0);
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 1; }));
  ::unlink((InboxDir() + "/tmp/1772525727.M1P3.kept").c_str());
  WriteFile(InboxDir() + "/tmp/1772525728.M1P3.gone", "Subject: linked too\n\nhello\n");
  ASSERT_EQ(::link((InboxDir() + "/tmp/1772525728.M1P3.gone").c_str(),
                   (InboxDir() + "/new/1772525728.M1P3.gone").c_str()),
            0);
  ::unlink((InboxDir() + "/tmp/1772525728.M1P3.gone").c_str());
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 2; }));
  WriteFile(InboxDir() + "/new/marker", "Subject: marker\n\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 3; }));
  ASSERT_EQ(events_.size(), 3u);
  EXPECT_EQ(events_[0].id, IdOf("1772525727.M1P3.kept"));
  EXPECT_EQ(events_[1].id, IdOf("1772525728.M1P3.gone"));
  EXPECT_EQ(events_[2].id, IdOf("marker"));
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(store_->ReadItem(events_[1].id, &item).ok());
  EXPECT_EQ(item->content.subject, "linked too");
}

// Holds the watcher's thread in its next post to the user-interface thread
// until released, so that a test can act while events wait unread. The
// state is shared with the wakeup, which a post may still run after the
// hold is gone.
class WatcherHold {
 public:
  WatcherHold() {
    const std::thread::id self = std::this_thread::get_id();
    win::SetUiWakeup([state = state_, self] {
      if (std::this_thread::get_id() == self) return;
      std::unique_lock<std::mutex> lock(state->m);
      state->held = true;
      state->cv.notify_all();
      state->cv.wait(lock, [&state] { return state->released; });
    });
  }
  ~WatcherHold() {
    Release();
    win::SetUiWakeup(nullptr);
  }
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(state_->m);
    return state_->cv.wait_for(lock, std::chrono::seconds(60), [this] { return state_->held; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->released = true;
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// More mail than the kernel's event queue holds arrives while the watcher is
// held up: the events that did not fit are lost, the mails must not be.
TEST_F(NewMailTest, MailBeyondALostEventQueueIsAnnouncedOnce) {
  std::size_t queue = 0;
  {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    limit >> queue;
  }
  if (queue == 0 || queue > 200000) GTEST_SKIP() << "inotify queue of " << queue << " events";
  // There before anyone listened: announced once watching begins. Announced
  // before the flood, each: neither again.
  ASSERT_TRUE(store_->UnadviseNewMail(connection_).ok());
  WriteFile(InboxDir() + "/new/old", "Subject: old\n\n");
  ASSERT_TRUE(store_->AdviseNewMail([this](const NewMailEvent& e) { events_.push_back(e); },
                                    &connection_)
                  .ok());
  EntryId first;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(StandardFolder::kInbox), "Subject: first\n\n", {},
                              &first)
                  .ok());
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 2; }));

  // The watcher thread stops in its first post until the flood is written.
  WatcherHold hold;
  std::string one = InboxDir() + "/tmp/flood";
  WriteFile(one, "Subject: flood\n\nmany\n");
  const std::size_t flood = queue + 500;
  std::set<EntryId> expected;
  auto drop = [&](std::size_t i) {
    std::string name = "1772525800.M" + std::to_string(i) + "P4.flood";
    std::string tmp = InboxDir() + "/tmp/" + name;
    ASSERT_EQ(::link(one.c_str(), tmp.c_str()), 0);
    ASSERT_EQ(::rename(tmp.c_str(), (InboxDir() + "/new/" + name).c_str()), 0);
    expected.insert(IdOf(name));
  };
  drop(0);
  ASSERT_TRUE(hold.WaitHeld());
  for (std::size_t i = 1; i < flood && !HasFatalFailure(); ++i) drop(i);
  ASSERT_FALSE(HasFatalFailure());
  hold.Release();
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 2 + flood; }))
      << events_.size() - 2 << " of " << flood << " announced";
  win::SetUiWakeup(nullptr);
  WriteFile(InboxDir() + "/new/marker", "Subject: marker\n\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 3 + flood; }));
  ASSERT_EQ(events_.size(), 3 + flood);
  EXPECT_EQ(events_[0].id, IdOf("old"));
  EXPECT_EQ(events_[1].id, first);
  EXPECT_EQ(events_.back().id, IdOf("marker"));
  std::set<EntryId> announced;
  for (std::size_t i = 2; i + 1 < events_.size(); ++i) announced.insert(events_[i].id);
  EXPECT_EQ(announced.size(), flood);  // each once
  EXPECT_TRUE(announced == expected);
}

// An IMAP reader that selects the Inbox moves new mail from new/ to cur/,
// maybe before the watcher has read the mail's event: it is followed there.
TEST_F(NewMailTest, MailMovedOnToCurBeforeItsEventIsReadIsAnnounced) {
  {
    WatcherHold hold;
    WriteFile(InboxDir() + "/new/first", "Subject: first\n\n");
    ASSERT_TRUE(hold.WaitHeld());
    for (const char* name : {"1772525727.M1P5.moved", "1772525727.M2P5.flagged"}) {
      WriteFile(InboxDir() + "/tmp/" + name, "Subject: moved on\n\nhello\n");
      ASSERT_EQ(::rename((InboxDir() + "/tmp/" + name).c_str(), (InboxDir() + "/new/" + name).c_str()), 0);
    }
    ASSERT_EQ(::rename((InboxDir() + "/new/1772525727.M1P5.moved").c_str(),
                       (InboxDir() + "/cur/1772525727.M1P5.moved:2,").c_str()),
              0);
    ASSERT_EQ(::rename((InboxDir() + "/new/1772525727.M2P5.flagged").c_str(),
                       (InboxDir() + "/cur/1772525727.M2P5.flagged:2,S").c_str()),
              0);
  }
  WriteFile(InboxDir() + "/new/marker", "Subject: marker\n\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 4; })) << events_.size() << " announced";
  ASSERT_EQ(events_.size(), 4u);
  EXPECT_EQ(events_[0].id, IdOf("first"));
  EXPECT_EQ(events_[1].id, IdOf("1772525727.M1P5.moved"));
  EXPECT_EQ(events_[2].id, IdOf("1772525727.M2P5.flagged"));
  EXPECT_EQ(events_[3].id, IdOf("marker"));
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(store_->ReadItem(events_[2].id, &item).ok());
  EXPECT_FALSE(item->info.unread);
}

// Mail delivered while the client was not running is news when it starts;
// once announced it lies in cur/, unread, and the next start is silent.
TEST_F(NewMailTest, MailInNewAtStartIsAnnouncedOnceAlsoAcrossARestart) {
  ASSERT_TRUE(store_->UnadviseNewMail(connection_).ok());
  connection_ = 0;
  std::set<EntryId> waiting;
  for (int i = 0; i < 3; ++i) {
    std::string name = "1772525727.M" + std::to_string(i) + "P6.offline";
    WriteFile(InboxDir() + "/new/" + name, "Subject: offline\n\nspam\n");
    waiting.insert(IdOf(name));
  }
  auto start = [&] {
    ASSERT_TRUE(store_->AdviseNewMail([this](const NewMailEvent& e) { events_.push_back(e); },
                                      &connection_)
                    .ok());
  };
  ASSERT_NO_FATAL_FAILURE(start());
  EntryId delivered;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(StandardFolder::kInbox), "Subject: d\n\n", {},
                              &delivered)
                  .ok());
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 4; }));
  std::set<EntryId> announced;
  for (const NewMailEvent& e : events_) announced.insert(e.id);
  waiting.insert(delivered);
  EXPECT_EQ(announced, waiting);
  EXPECT_TRUE(std::filesystem::is_empty(InboxDir() + "/new"));
  std::size_t inCur = 0;
  for (const auto& e : std::filesystem::directory_iterator(InboxDir() + "/cur")) {
    EXPECT_TRUE(e.path().filename().string().ends_with(":2,")) << e.path();
    ++inCur;
  }
  EXPECT_EQ(inCur, 4u);
  for (const EntryId& id : waiting) {
    std::shared_ptr<const Item> item;
    ASSERT_TRUE(store_->ReadItem(id, &item).ok());
    EXPECT_TRUE(item->info.unread);
  }
  // A restart: a store object of its own.
  ASSERT_TRUE(store_->UnadviseNewMail(connection_).ok());
  connection_ = 0;
  store_.reset();
  ASSERT_TRUE(MessageStore::Open(dir_.path() + "/Mail", &store_).ok());
  ASSERT_NO_FATAL_FAILURE(start());
  WriteFile(InboxDir() + "/new/marker", "Subject: marker\n\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 5; }));
  ASSERT_EQ(events_.size(), 5u);
  EXPECT_EQ(events_[4].id, IdOf("marker"));
}

// Another program's renames in the Inbox (a reader marking mail read) reach
// the store's index through the watcher: finding the mail afterwards reads
// no whole folder.
TEST_F(NewMailTest, OtherProgramsRenamesReachTheIndex) {
  DeliverOptions seen;
  seen.seen = true;
  EntryId id;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(StandardFolder::kInbox), "Subject: r\n\n", seen, &id).ok());
  std::shared_ptr<const Item> item;
  ASSERT_TRUE(store_->ReadItem(id, &item).ok());
  const std::string renamed = item->info.path + "R";  // flags in the order another program wrote them
  ASSERT_EQ(::rename(item->info.path.c_str(), renamed.c_str()), 0);
  // The watcher reads its events in order: once the marker is news, the rename is known.
  WriteFile(InboxDir() + "/new/marker", "Subject: marker\n\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 1; }));
  int listings = 0;
  SetFaultHook([&listings](std::string_view op) {
    listings += op == maildir::kListFault;
    return 0;
  });
  Status s = store_->ReadItem(id, &item);
  SetFaultHook(nullptr);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(item->info.path, renamed);
  EXPECT_EQ(listings, 0);
}

// A user's maildir the client has not written to yet: its new mail is
// announced all the same, but new/ stays as the user's programs left it.
TEST(NewMailUnclaimedStore, AnnouncedMailStaysInNewAndNothingIsWritten) {
  win::SetUiThread();
  win::RunPendingUiTasks();
  TestDir dir;
  const std::string root = dir.path() + "/Maildir";
  for (const char* sub : {"", "/Inbox", "/Inbox/cur", "/Inbox/new", "/Inbox/tmp"})
    ASSERT_TRUE(std::filesystem::create_directories(root + sub) || std::filesystem::is_directory(root + sub));
  WriteFile(root + "/Inbox/cur/1772525000.M1P7.old:2,S", "Subject: read\n\nold\n");
  WriteFile(root + "/Inbox/new/1772525727.M1P7.waiting", "Subject: waiting\n\nnew\n");
  std::shared_ptr<MessageStore> store;
  ASSERT_TRUE(MessageStore::Open(root, &store).ok());
  std::vector<NewMailEvent> events;
  std::uint32_t connection = 0;
  ASSERT_TRUE(store->AdviseNewMail([&events](const NewMailEvent& e) { events.push_back(e); }, &connection).ok());
  ASSERT_TRUE(PumpUntil([&] { return events.size() >= 1; }));
  ASSERT_TRUE(store->UnadviseNewMail(connection).ok());
  EXPECT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(root + "/Inbox/new/1772525727.M1P7.waiting"));
  EXPECT_FALSE(std::filesystem::exists(root + "/" + std::string(kIdentityFile)));
}

TEST_F(NewMailTest, LinkToAFileOutsideIsNoNewMail) {
  std::string outside = dir_.path() + "/outside.eml";
  WriteFile(outside, "Subject: secret\n\nsecret\n");
  ASSERT_EQ(::symlink(outside.c_str(), (InboxDir() + "/tmp/link").c_str()), 0);
  ASSERT_EQ(::rename((InboxDir() + "/tmp/link").c_str(), (InboxDir() + "/new/link").c_str()), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (InboxDir() + "/new/made-here").c_str()), 0);
  WriteFile(InboxDir() + "/new/marker", "Subject: marker\n\n");
  ASSERT_TRUE(PumpUntil([&] { return events_.size() >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the settling time
  win::RunPendingUiTasks();
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].id, IdOf("marker"));
}

TEST_F(NewMailTest, NoCallbackAfterUnadvise) {
  EntryId id;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(StandardFolder::kInbox), "Subject: x\n\n", {},
                              &id)
                  .ok());
  ASSERT_TRUE(store_->UnadviseNewMail(connection_).ok());
  connection_ = 0;
  win::RunPendingUiTasks();  // the queued notification finds no sink
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(store_->UnadviseNewMail(12345).IsNotFound());
}

TEST_F(NewMailTest, WorkerThreadsReadWhileMailMoves) {
  EntryId inbox = store_->StandardFolderId(StandardFolder::kInbox);
  EntryId archive;
  {
    FolderInfo f;
    ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Archive", &f).ok());
    archive = f.id;
  }
  std::vector<EntryId> ids(40);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    DeliverOptions o;
    o.seen = true;
    ASSERT_TRUE(store_->Deliver(inbox, "Subject: m" + std::to_string(i) + "\n\nbody\n", o, &ids[i]).ok());
  }
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < 3; ++t) {
    workers.emplace_back([&] {
      while (!stop.load()) {
        std::vector<ItemInfo> items;
        if (store_->ListItems(inbox, &items).ok()) {
          for (const ItemInfo& i : items) {
            std::shared_ptr<const Item> item;
            if (store_->ReadItem(i.id, &item).ok()) ++reads;  // may have moved meanwhile
          }
        }
        std::size_t n;
        store_->CountItems(archive, &n);
      }
    });
  }
  for (const EntryId& id : ids) {
    EntryId moved;
    ASSERT_TRUE(store_->Move(id, archive, &moved).ok());
  }
  stop = true;
  for (std::thread& w : workers) w.join();
  std::size_t inArchive = 0, inInbox = 0;
  ASSERT_TRUE(store_->CountItems(archive, &inArchive).ok());
  ASSERT_TRUE(store_->CountItems(inbox, &inInbox).ok());
  EXPECT_EQ(inArchive, ids.size());
  EXPECT_EQ(inInbox, 0u);
}

}  // namespace
}  // namespace store
