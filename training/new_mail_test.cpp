#include "training/new_mail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/kz_api.h"
#include "mail/client_test_support.h"
#include "mail/connection_state.h"
#include "mail/mapi_func.h"
#include "mail/ol_ext_func.h"
#include "mail/record_lookup.h"
#include "mail/sbase_func.h"
#include "mail/error_log.h"
#include "platform/store/entry_id.h"
#include "platform/outlook/driver.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "services/record_log_format.h"
#include "services/reg_func.h"

namespace {

using com::ComPtr;

const char* const kSpamWords[8] = {"FREE", "pills", "cheap", "offer", "winner", "$$$", "click", "casino"};

std::string Words(bool spam, unsigned seed) {
  return mail_test::Words(spam ? kSpamWords : mail_test::kHamWords, seed, 60);
}

std::string Mail(const std::string& from, bool spam, unsigned seed) {
  return "From: Someone <" + from + ">\r\nSubject: " + (spam ? "Offer" : "Notes") +
         "\r\nContent-Type: text/plain\r\n\r\n" + Words(spam, seed) + "\r\n";
}

class NewMailTest : public mail_test::MailClientTest {
 protected:
  void SetUp() override {
    MailClientTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartEngine(Logs::kNone));
    CaptureRecords();

    ASSERT_NO_FATAL_FAILURE(OpenInbox());
    ASSERT_NO_FATAL_FAILURE(MakeTopFolder("Spam", &spam_));
    // Spam is opened from the Inbox's parent; g_StoreRoot stays unset.
    ComPtr<IDispatch> parent;
    ASSERT_EQ(g_Inbox->get_Parent(parent.Put()), S_OK);
    ComPtr<MAPIFolder> root = parent.As<MAPIFolder>();
    ASSERT_NO_FATAL_FAILURE(OpenSpamFolder(root.Get()));
    g_InboxPath = "Personal Folders\\Inbox";
    g_SpamFolderPath = "Personal Folders\\Spam";

    g_SBaseFunc = new TSBaseFunc;
    g_RegFunc = new TRegFunc("Test Profile");
    // The registry file outlives a test: start from the default line every time.
    ASSERT_TRUE(TRegFunc::WriteRegString(g_RegFunc->ProfileKey(), "Point A", "0.9"));
    ASSERT_TRUE(TRegFunc::WriteRegString(g_RegFunc->ProfileKey(), "Point B", "-0.02"));
    Train();
  }
  void TearDown() override {
    delete g_RegFunc;
    g_RegFunc = nullptr;
    delete g_SBaseFunc;
    g_SBaseFunc = nullptr;
    Disconnect();
    g_InboxPath.clear();
    g_SpamFolderPath.clear();
    mail::SetRecordObserver(nullptr);
    KZCloseBase();
    MailClientTest::TearDown();
  }
  // A saved base, closed again: the pipeline opens it itself.
  void Train() {
    ASSERT_NO_FATAL_FAILURE(mail_test::TrainOnWords(*g_SBaseFunc, Words, 2));
    KZCloseBase();
  }
  // Delivers a mail to the Inbox and notifies the pipeline of it.
  store::EntryId Arrive(const std::string& bytes) {
    store::EntryId id;
    store::DeliverOptions o;
    o.receivedMicros = 1772525667000000;
    EXPECT_TRUE(store_->Deliver(store_->StandardFolderId(store::StandardFolder::kInbox), bytes, o, &id).ok());
    Notify(id);
    return id;
  }
  void Notify(const store::EntryId& id, ULONG count = 1) {
    std::string bytes = id;
    NOTIFICATION n{};
    n.info.newmail.cbEntryID = static_cast<ULONG>(bytes.size());
    n.info.newmail.lpEntryID = reinterpret_cast<LPENTRYID>(bytes.data());
    std::string context = storeId;
    EXPECT_EQ(NewMailAdviseCallback(context.data(), count, &n), 0);
  }
  std::size_t InFolder(const store::EntryId& folder) {
    std::size_t n = 0;
    EXPECT_TRUE(store_->CountItems(folder, &n).ok());
    return n;
  }
  std::vector<std::string_view> Fields(std::size_t i) {
    text_ = "stamp\t" + records.at(i);
    return SplitRecordFields(text_);
  }

  store::EntryId spam_;
  std::string text_;
};

TEST_F(NewMailTest, SpamIsMovedAndRecorded) {
  Arrive(Mail("someone@example.net", true, 77));
  ASSERT_EQ(records.size(), 1u);
  auto f = Fields(0);
  EXPECT_EQ(f[record_log::kCodeField], "NS");
  EXPECT_EQ(f[record_log::kFolderPathField], "Personal Folders\\Spam");
  EXPECT_EQ(f[record_log::kSubjectField], "Offer");
  EXPECT_EQ(InFolder(spam_), 1u);
  EXPECT_EQ(InFolder(store_->StandardFolderId(store::StandardFolder::kInbox)), 0u);
}

// No record claims a move that did not happen: the mail is recorded where it
// stayed, so that the record leads a later correction to it.
TEST_F(NewMailTest, SpamWhoseMoveFailsIsRecordedWhereItStayed) {
  ASSERT_NO_FATAL_FAILURE(OpenStoreRoot());
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Move" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  const store::EntryId id = Arrive(Mail("someone@example.net", true, 77));
  store::SetFaultHook(nullptr);
  ASSERT_EQ(records.size(), 1u);
  auto f = Fields(0);
  EXPECT_EQ(f[record_log::kCodeField], "NS");
  EXPECT_EQ(f[record_log::kFolderPathField], "Personal Folders\\Inbox");
  EXPECT_EQ(InFolder(spam_), 0u);
  EXPECT_TRUE(Logged("Advise Sink - Process New Mail - Move failed !!!"));
  TOLExtFunc items;
  std::string found;
  using namespace record_log;
  EXPECT_TRUE(items.GetMessageID(found, std::string(f[kStoreIdField]), std::string(f[kFolderPathField]),
                                 std::string(f[kReceivedField]), std::string(f[kSenderField]),
                                 std::string(f[kSubjectField])));
  EXPECT_EQ(found, mail_test::Hex(id));
}

TEST_F(NewMailTest, NonSpamStaysWhereItIs) {
  Arrive(Mail("someone@example.net", false, 78));
  ASSERT_EQ(records.size(), 1u);
  auto f = Fields(0);
  EXPECT_EQ(f[record_log::kCodeField], "NN");
  EXPECT_EQ(f[record_log::kFolderPathField], "Personal Folders\\Inbox");
  EXPECT_EQ(InFolder(spam_), 0u);
}

TEST_F(NewMailTest, WhiteListedSenderIsNeverSpam) {
  g_RegFunc->m_WhiteList = 1;
  Arrive(Mail("alice@example.org", true, 79));
  g_RegFunc->m_WhiteList = 0;
  Arrive(Mail("alice@example.org", true, 80));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(Fields(0)[1], "WL");
  EXPECT_NE(Fields(0)[3], "0.1000000");  // the real scores are kept
  EXPECT_EQ(Fields(1)[1], "NS");
}

TEST_F(NewMailTest, ThresholdLineIsReadForEveryMail) {
  ASSERT_TRUE(TRegFunc::WriteRegString(g_RegFunc->ProfileKey(), "Point A", "0"));
  ASSERT_TRUE(TRegFunc::WriteRegString(g_RegFunc->ProfileKey(), "Point B", "-1"));
  Arrive(Mail("someone@example.net", true, 81));  // below no line: not spam
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(0)[1], "NN");
  EXPECT_EQ(InFolder(spam_), 0u);
}

TEST_F(NewMailTest, OnlyTheFirstNotificationIsHandled) {
  store::EntryId first, second;
  const store::EntryId inbox = store_->StandardFolderId(store::StandardFolder::kInbox);
  ASSERT_TRUE(store_->Deliver(inbox, Mail("someone@example.net", false, 83), {}, &first).ok());
  ASSERT_TRUE(store_->Deliver(inbox, Mail("someone@example.net", false, 84), {}, &second).ok());
  NOTIFICATION n[2] = {};
  n[0].info.newmail.cbEntryID = static_cast<ULONG>(first.size());
  n[0].info.newmail.lpEntryID = reinterpret_cast<LPENTRYID>(first.data());
  n[1].info.newmail.cbEntryID = static_cast<ULONG>(second.size());
  n[1].info.newmail.lpEntryID = reinterpret_cast<LPENTRYID>(second.data());
  std::string context = storeId;
  EXPECT_EQ(NewMailAdviseCallback(context.data(), 2, n), 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(0)[2], mail_test::Hex(first));
}

// A new mail the store cannot read as a mail at all gets one error-log line
// that names its file, and is left in the Inbox.
TEST_F(NewMailTest, UnreadableNewMailIsLoggedOnceAndStays) {
  std::vector<std::string> errors;
  mail::SetErrorObserver([&errors](const std::string& line) { errors.push_back(line); });
  std::string binary;
  for (unsigned i = 0, x = 12345; i < 4096; ++i) binary.push_back(static_cast<char>((x = x * 1103515245u + 12345u) >> 16));
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"no header", "only a body, without any header\r\n"},
      {"all NUL", std::string(512, '\0')},
      {"random binary", binary},
      {"first line no header field", "This is no header\r\nSubject: x\r\n\r\nbody\r\n"},
  };
  const store::EntryId inbox = store_->StandardFolderId(store::StandardFolder::kInbox);
  std::size_t n = InFolder(inbox);
  for (const auto& c : cases) {
    errors.clear();
    store::EntryId id;
    ASSERT_TRUE(store_->Deliver(inbox, c.bytes, {}, &id).ok()) << c.what;
    std::shared_ptr<const store::Item> item;
    EXPECT_TRUE(store_->ReadItem(id, &item).IsCorrupt()) << c.what;
    Notify(id);
    ++n;
    ASSERT_EQ(errors.size(), 1u) << c.what;
    store::ParsedEntryId parsed;
    ASSERT_TRUE(store::ParseEntryId(id, &parsed));
    EXPECT_NE(errors[0].find("Unreadable mail left out"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find(parsed.unique), std::string::npos) << c.what << ": " << errors[0];
    EXPECT_EQ(InFolder(inbox), n) << c.what;
  }
  EXPECT_TRUE(records.empty());
  mail::SetErrorObserver(nullptr);
}

TEST_F(NewMailTest, NothingHappensWithoutABaseOrAMail) {
  // Not a mail item.
  store::EntryId report;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(store::StandardFolder::kInbox),
                              mail_test::ReadFixture("store/delivery_report.eml"), {}, &report).ok());
  Notify(report);
  // No notification at all.
  store::EntryId id;
  ASSERT_TRUE(store_->Deliver(store_->StandardFolderId(store::StandardFolder::kInbox),
                              Mail("someone@example.net", true, 82), {}, &id).ok());
  Notify(id, 0);
  // An EntryID that names nothing.
  Notify(std::string("\x01\x02\x03", 3));
  EXPECT_TRUE(records.empty());
  // No base: the files are gone.
  KZCloseBase();
  for (const char* ext : {"kzd", "kzn", "kzs"}) {
    DeleteFileA((std::string("C:\\QV\\DB\\filterdb.") + ext).c_str());
  }
  Notify(id);
  EXPECT_TRUE(records.empty());
}

}  // namespace
