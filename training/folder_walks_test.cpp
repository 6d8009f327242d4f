#include "training/folder_walks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mail/client_test_support.h"
#include "mail/connection_state.h"
#include "platform/outlook/driver.h"
#include "platform/win/debug.h"
#include "training/training_status.h"

namespace {

using com::ComPtr;
using mail_test::Text;

std::string Mail(int n, bool withHeaders) {
  std::string headers;
  if (withHeaders) {
    headers = "Received: from relay.example.com by mx" + std::to_string(n) +
              ".example.net with ESMTP id A" + std::to_string(n) +
              "; Tue, 3 Mar 2026 09:14:27 +0100\r\n"
              "X-Rcpt-To: <user" + std::to_string(n) + "@example.org>\r\n";
  }
  return headers + "From: Lee <lee@example.com>\r\nSubject: Note " + std::to_string(n) +
         "\r\nContent-Type: text/plain\r\n\r\nText " + std::to_string(n) + "\r\n";
}

class FolderWalksTest : public mail_test::MailClientTest {
 protected:
  void SetUp() override {
    MailClientTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(OpenInbox());
    ASSERT_NO_FATAL_FAILURE(OpenStoreRoot());
    BSTR b = nullptr;
    ASSERT_EQ(g_StoreRoot->get_Name(&b), S_OK);
    rootName_ = Text(b);
    ASSERT_EQ(g_StoreRoot->get_EntryID(&b), S_OK);
    g_StoreRootEntryID.assign(b, SysStringLen(b));
    SysFreeString(b);
    store::FolderInfo inbox;
    ASSERT_TRUE(store_->GetFolder(store_->StandardFolderId(store::StandardFolder::kInbox), &inbox).ok());
    top_ = inbox.parentId;
    spam_ = Folder(top_, "Spam");
    ASSERT_NO_FATAL_FAILURE(OpenSpamFolder(g_StoreRoot));
    g_TrainSpamFolder = ComPtr<MAPIFolder>(g_SpamFolder);  // as the run takes it

    g_TrainingStatus = &status_;
    ResetTrainingStatus(status_);
    SetChoice(1000, 1000, 1000, 1000);
    g_TrainSBaseFunc = std::make_unique<TSBaseFunc>();
    g_TrainOLExtFunc = std::make_unique<TOLExtFunc>();
    g_InetHeaderList = std::make_unique<InetHeaderList>();
    g_NonSpamList = std::make_unique<MailList>();
    g_SpamList = std::make_unique<MailList>();
  }
  void TearDown() override {
    win::SetDebugOutputSink(nullptr);
    g_TrainingCancel = 0;
    g_SpamList.reset();
    g_NonSpamList.reset();
    g_InetHeaderList.reset();
    g_TrainOLExtFunc.reset();
    g_TrainSBaseFunc.reset();
    g_StoreRootEntryID.clear();
    g_TrainSpamFolder.Reset();
    g_TrainingStatus = nullptr;
    Disconnect();
    MailClientTest::TearDown();
  }

  void SetChoice(int nonSpamToUse, int nonSpamAvailable, int spamToUse, int spamAvailable) {
    status_.nonSpamToUse = nonSpamToUse;
    status_.nonSpamAvailable = nonSpamAvailable;
    status_.spamToUse = spamToUse;
    status_.spamAvailable = spamAvailable;
  }
  store::EntryId Folder(const store::EntryId& parent, const std::string& name) {
    store::FolderInfo info;
    EXPECT_TRUE(store_->CreateFolder(parent, name, &info).ok());
    return info.id;
  }
  store::EntryId Standard(store::StandardFolder f) { return store_->StandardFolderId(f); }
  void Put(const store::EntryId& folder, int count, bool withHeaders = false, int first = 0) {
    for (int i = 0; i < count; ++i) {
      store::DeliverOptions o;
      o.receivedMicros = 1772525667000000 + (first + i) * 1000000;
      store::EntryId id;
      EXPECT_TRUE(store_->Deliver(folder, Mail(first + i, withHeaders), o, &id).ok());
    }
  }
  // Mails taken per folder path, the root's name left out.
  std::map<std::string, int> Paths(const MailList& list) {
    std::map<std::string, int> out;
    for (const _MailStruct& m : list) {
      EXPECT_EQ(m.folderPath.rfind(rootName_ + "\\", 0), 0u) << m.folderPath;
      EXPECT_EQ(m.storeId, storeId);
      EXPECT_FALSE(m.entryId.empty());
      ++out[m.folderPath.substr(rootName_.size() + 1)];
    }
    return out;
  }

  _TrainingStatusStruct status_;
  std::string rootName_;
  store::EntryId top_, spam_;
};

TEST_F(FolderWalksTest, NonSpamWalkTakesOrdinaryFoldersOnly) {
  Put(Standard(store::StandardFolder::kInbox), 2);
  Put(Folder(Standard(store::StandardFolder::kInbox), "Sent Items"), 1);  // a namesake, walked
  Put(Standard(store::StandardFolder::kSentItems), 1);
  Put(Folder(Standard(store::StandardFolder::kSentItems), "Old"), 1);  // below a standard folder
  // Mail items in every standard folder, so only the exclusion keeps them out.
  for (store::StandardFolder f :
       {store::StandardFolder::kDeletedItems, store::StandardFolder::kOutbox,
        store::StandardFolder::kCalendar, store::StandardFolder::kContacts,
        store::StandardFolder::kJournal, store::StandardFolder::kNotes,
        store::StandardFolder::kTasks, store::StandardFolder::kDrafts}) {
    Put(Standard(f), 1);
  }
  Put(spam_, 2);
  store::EntryId projects = Folder(top_, "Projects");
  Put(projects, 1);
  Put(Folder(projects, "Old"), 1);

  ASSERT_TRUE(LoadNonSpamMails());
  EXPECT_EQ(Paths(*g_NonSpamList), (std::map<std::string, int>{{"Inbox", 2},
                                                               {"Inbox\\Sent Items", 1},
                                                               {"Projects", 1},
                                                               {"Projects\\Old", 1}}));
  EXPECT_EQ(status_.nonSpamCount, 5);
  EXPECT_EQ(status_.itemsSeen, 5);
  EXPECT_TRUE(errors.empty());
}

TEST_F(FolderWalksTest, QuotaReachedEarlyStillVisitsEveryItem) {
  Put(Standard(store::StandardFolder::kInbox), 4);
  Put(Folder(top_, "Projects"), 4, false, 10);
  SetChoice(2, 4, 0, 0);  // quota 0.5: items 1 and 3 of the Inbox
  ASSERT_TRUE(LoadNonSpamMails());
  EXPECT_EQ(Paths(*g_NonSpamList), (std::map<std::string, int>{{"Inbox", 2}}));
  EXPECT_EQ(status_.itemsSeen, 8);
  EXPECT_EQ(status_.nonSpamCount, 2);
}

TEST_F(FolderWalksTest, ItemsOtherThanMailAreCountedButNotTaken) {
  for (const char* fixture : {"store/delivery_report.eml", "store/calendar.eml"}) {
    store::EntryId id;
    ASSERT_TRUE(store_->Deliver(Standard(store::StandardFolder::kInbox),
                                mail_test::ReadFixture(fixture), {}, &id).ok());
  }
  EXPECT_FALSE(LoadNonSpamMails());  // nothing found: the notice, and the run fails
  EXPECT_EQ(status_.itemsSeen, 2);
  EXPECT_TRUE(g_NonSpamList->empty());
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Quorvane");
}

// A mail file the store cannot parse is left out with one error-log line that
// names it; the walk goes on with the other mails.
TEST_F(FolderWalksTest, UnreadableMailsAreLeftOutWithOneLineEach) {
  const store::EntryId inbox = Standard(store::StandardFolder::kInbox);
  Put(inbox, 2);
  std::vector<std::string> unreadable;
  for (const std::string& bytes :
       {std::string(), std::string("\x01\x02\xff\xfe\0\0garbage", 12)}) {
    store::EntryId id;
    ASSERT_TRUE(store_->Deliver(inbox, bytes, {}, &id).ok());
    unreadable.push_back(mail_test::Hex(id));
  }
  store::EntryId spamId;
  ASSERT_TRUE(store_->Deliver(spam_, "", {}, &spamId).ok());
  Put(spam_, 1, false, 50);

  ASSERT_TRUE(LoadNonSpamMails());
  EXPECT_EQ(g_NonSpamList->size(), 2u);
  EXPECT_EQ(status_.itemsSeen, 4);  // as the folders count them
  ASSERT_TRUE(LoadSpamMails());
  EXPECT_EQ(g_SpamList->size(), 1u);
  unreadable.push_back(mail_test::Hex(spamId));

  EXPECT_EQ(errors.size(), 3u);
  for (std::size_t i = 0; i < unreadable.size(); ++i) {
    const std::string side = i < 2 ? "ProcessFolder - " : "ProcessSpamFilterFolder - ";
    const std::string folder = rootName_ + (i < 2 ? "\\Inbox" : "\\Spam");
    int lines = 0;
    for (const std::string& line : errors) {
      if (line.find(unreadable[i]) == std::string::npos) continue;
      ++lines;
      EXPECT_EQ(line.rfind(side, 0), 0u) << line;
      EXPECT_NE(line.find(folder), std::string::npos) << line;
    }
    EXPECT_EQ(lines, 1) << unreadable[i];
  }
}

TEST_F(FolderWalksTest, SideWithNothingAvailableTakesNothing) {
  Put(Standard(store::StandardFolder::kInbox), 3);
  for (int toUse : {0, 3}) {
    SetChoice(toUse, 0, 0, 0);  // no division by zero: no quota at all
    status_.nonSpamCount = 0;
    EXPECT_FALSE(LoadNonSpamMails());
    EXPECT_TRUE(g_NonSpamList->empty());
    EXPECT_EQ(status_.itemsSeen, 3);
  }
}

TEST_F(FolderWalksTest, CancelStopsTheWalkAtOnce) {
  Put(Standard(store::StandardFolder::kInbox), 5, true);
  Put(Folder(top_, "Projects"), 2);
  // The first mail's harvest writes its headers to the debug output: cancel there.
  win::SetDebugOutputSink([](std::string_view) { g_TrainingCancel = 1; });
  EXPECT_TRUE(LoadNonSpamMails());
  EXPECT_EQ(g_NonSpamList->size(), 1u);
  EXPECT_EQ(status_.itemsSeen, 1);

  g_TrainingCancel = 1;  // already set when the walk begins
  EXPECT_TRUE(LoadNonSpamMails());
  EXPECT_TRUE(g_NonSpamList->empty());
}

TEST_F(FolderWalksTest, HeaderPairsAreCappedPerSide) {
  Put(Standard(store::StandardFolder::kInbox), 12, true);
  Put(spam_, 15, true, 100);
  ASSERT_TRUE(LoadNonSpamMails());
  EXPECT_EQ(g_NonSpamList->size(), 12u);
  ASSERT_EQ(g_InetHeaderList->size(), 10u);
  ASSERT_TRUE(LoadSpamMails());
  EXPECT_EQ(g_SpamList->size(), 15u);
  EXPECT_EQ(g_InetHeaderList->size(), 20u);
  for (const _InetHeaderStruct& pair : *g_InetHeaderList) {
    EXPECT_EQ(pair.receivingHost.rfind("mx", 0), 0u);
    EXPECT_NE(pair.recipientAddress.find("@example.org"), std::string::npos);
  }
}

TEST_F(FolderWalksTest, SpamWalkCoversTheSpamTreeWithSequenceNumbers) {
  Put(spam_, 2);
  Put(Folder(spam_, "Older"), 1, false, 10);
  Put(Standard(store::StandardFolder::kInbox), 3, false, 20);
  ASSERT_TRUE(LoadSpamMails());
  EXPECT_EQ(Paths(*g_SpamList), (std::map<std::string, int>{{"Spam", 2}, {"Spam\\Older", 1}}));
  std::vector<int> sequence;
  for (const _MailStruct& m : *g_SpamList) sequence.push_back(m.sequence);
  EXPECT_EQ(sequence, (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(status_.spamCount, 3);
  EXPECT_EQ(status_.itemsSeen, 3);
}

TEST_F(FolderWalksTest, SpamWalkWithNothingAvailableSucceedsEmpty) {
  Put(spam_, 2);
  SetChoice(1000, 1000, 0, 0);
  status_.itemsSeen = 7;
  EXPECT_TRUE(LoadSpamMails());
  EXPECT_TRUE(g_SpamList->empty());
  EXPECT_EQ(status_.itemsSeen, 0);
}

}  // namespace
