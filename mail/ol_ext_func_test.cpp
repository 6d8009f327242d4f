#include "mail/ol_ext_func.h"

#include <gtest/gtest.h>

#include <utility>

#include "engine/kz_api.h"
#include "mail/client_test_support.h"
#include "mail/connection_state.h"
#include "mail/ole_time.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"
#include "platform/outlook/driver.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "services/common.h"
#include "services/log_paths.h"
#include "services/record_log_format.h"

namespace {

using com::ComPtr;
using mail_test::Hex;
using mail_test::Text;

const char* const kSpamWords[8] = {"FREE", "viagra", "cheap", "offer", "winner", "$$$", "click",
                                   "casino"};

std::string Words(bool spam, unsigned seed) {
  return mail_test::Words(spam ? kSpamWords : mail_test::kHamWords, seed, 60);
}

std::string MailText(const std::string& sender, const std::string& subject,
                     const std::string& body) {
  return "From: " + sender + " <x@example.org>\r\nSubject: " + subject +
         "\r\nContent-Type: text/plain\r\n\r\n" + body + "\r\n";
}

std::string DateText(double date) {
  char text[64];
  std::snprintf(text, sizeof text, "%.14f", date);
  return text;
}

class TOLExtFuncTest : public mail_test::MailClientTest {
 protected:
  void SetUp() override {
    MailClientTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartEngine(Logs::kLogFolder));
    CaptureRecords();

    ASSERT_NO_FATAL_FAILURE(OpenInbox());
    ASSERT_NO_FATAL_FAILURE(OpenStoreRoot());
    ASSERT_NO_FATAL_FAILURE(AddSpamFolder());
    g_SBaseFunc = new TSBaseFunc;
    g_OLExtFunc = new TOLExtFunc;
  }
  void TearDown() override {
    delete g_OLExtFunc;
    g_OLExtFunc = nullptr;
    delete g_SBaseFunc;
    g_SBaseFunc = nullptr;
    Disconnect();
    win::RunPendingUiTasks();
    mail::SetRecordObserver(nullptr);
    SetLogPaths("");
    MailClientTest::TearDown();
  }

  void Train() { ASSERT_NO_FATAL_FAILURE(mail_test::TrainOnWords(*g_SBaseFunc, Words, 1)); }

  // Appends a record line to the record log as the writer lays it out.
  void AppendRecord(const RecordLine& line) {
    char record[record_log::kRecordSize];
    record_log::LayRecord("09/03/05 14:03:07.500\t" + FormatRecordLine(line), record);
    HANDLE file = CreateFileA(g_LogPath.Get().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetFilePointer(file, 0, nullptr, FILE_END);
    DWORD written = 0;
    WriteFile(file, record, sizeof record, &written, nullptr);
    CloseHandle(file);
  }
  RecordLine RecordOf(const std::string& id, const char* code) {
    RecordLine line;
    line.code = code;
    line.entryId = id;
    line.senderName = g_SBaseFunc->GetSenderName(id, storeId);
    line.subject = g_SBaseFunc->GetSubject(id, storeId);
    line.folderPath = "Personal Folders\\Inbox";
    line.receivedTime = Received(id);
    line.storeId = storeId;
    return line;
  }
  std::vector<std::string_view> Fields(std::size_t i) {
    fieldText_ = "stamp\t" + records.at(i);
    return SplitRecordFields(fieldText_);
  }
  std::pair<float, float> Scores(const std::string& doc) {
    float x = 0, y = 0;
    EXPECT_TRUE(g_SBaseFunc->ClassifyText(doc, x, y));
    return {x, y};
  }
  float SpamScore(const std::string& doc) {
    float x = 0, y = 0;
    EXPECT_TRUE(g_SBaseFunc->ClassifyText(doc, x, y));
    return x;
  }

  std::string fieldText_;
  // A trained base and a mail "Ann" / "numbers" whose record says code; the
  // real log service started, and the mail corrected to spam through it.
  // *received is the mail's received time.
  void CorrectToSpamWithTheLogService(int words, const std::string& code, double* received) {
    std::string id = DeliverBytes(MailText("Ann", "numbers", Words(false, words)));
    Train();
    AppendRecord(RecordOf(id, code.c_str()));
    InitLogLocks();
    g_Common = new TCommon;
    std::u16string wid(id.begin(), id.end());
    std::u16string wstore(storeId.begin(), storeId.end());
    *received = Received(id);
    ASSERT_TRUE(g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(), wstore.c_str(),
                                          *received, wstore.c_str(), *received, "", code.c_str(), nullptr));
  }
};

TEST_F(TOLExtFuncTest, StandardFoldersAreKnownButNotTheInbox) {
  auto idOf = [](OlDefaultFolders which) {
    MAPIFolder* f = nullptr;
    g_NameSpace->GetDefaultFolder(which, &f);
    BSTR id = nullptr;
    f->get_EntryID(&id);
    f->Release();
    std::u16string text(id, SysStringLen(id));
    SysFreeString(id);
    return text;
  };
  EXPECT_TRUE(g_OLExtFunc->IsDefaultFolder(idOf(olFolderDrafts).c_str()));
  EXPECT_TRUE(g_OLExtFunc->IsDefaultFolder(idOf(olFolderDeletedItems).c_str()));
  EXPECT_FALSE(g_OLExtFunc->IsDefaultFolder(idOf(olFolderInbox).c_str()));
  EXPECT_FALSE(g_OLExtFunc->IsDefaultFolder(u""));

  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "GetDefaultFolder" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  TOLExtFunc broken;
  store::SetFaultHook(nullptr);
  EXPECT_TRUE(Logged("Error occurs while Loading Default Folders EntryID..."));
  EXPECT_FALSE(broken.IsDefaultFolder(idOf(olFolderDrafts).c_str()));
  EXPECT_FALSE(broken.IsDefaultFolder(u""));
}

TEST_F(TOLExtFuncTest, SeekMailFolderByExactPath) {
  ComPtr<MAPIFolder> folder;
  EXPECT_TRUE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId, "Personal Folders\\Inbox"));
  EXPECT_TRUE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId, "Personal Folders\\Spam"));
  EXPECT_FALSE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId, "Personal Folders\\inbox"));
  EXPECT_FALSE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId, "Personal Folders\\Nowhere"));
  EXPECT_FALSE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId, "Personal Folders"));
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
  EXPECT_FALSE(g_OLExtFunc->SeekMailFolder(folder.Put(), "00AA", "Personal Folders\\Inbox"));
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].text, "Mail item is not originate from Personals folder");
}

TEST_F(TOLExtFuncTest, NestedFoldersAreFoundByTheirPath) {
  store::FolderInfo projects, alpha;
  ASSERT_TRUE(store_->CreateFolder(store_->StandardFolderId(store::StandardFolder::kInbox),
                                   "Projects", &projects).ok());
  ASSERT_TRUE(store_->CreateFolder(projects.id, "Alpha", &alpha).ok());
  ComPtr<MAPIFolder> folder;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId,
                                          "Personal Folders\\Inbox\\Projects\\Alpha"));
  BSTR id = nullptr;
  folder->get_EntryID(&id);
  EXPECT_EQ(Text(id), Hex(alpha.id));
  EXPECT_FALSE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId,
                                           "Personal Folders\\Inbox\\Projects\\Beta"));
  EXPECT_FALSE(g_OLExtFunc->SeekMailFolder(folder.Put(), storeId,
                                           "Personal Folders\\Projects\\Alpha"));
}

TEST_F(TOLExtFuncTest, FindsMailsSharingOneReceivedTime) {
  const std::int64_t t = 1772525667000000;
  std::vector<std::string> ids;
  for (int i = 0; i < 7; ++i) {
    ids.push_back(DeliverBytes(MailText(std::string("S").append(std::to_string(i)),
                                        std::string("Subj ").append(std::to_string(i)),
                                        "body"),
                               store::StandardFolder::kInbox, t + (i < 3 ? i : 3) * 60000000LL));
  }
  ComPtr<MAPIFolder> inbox;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(inbox.Put(), storeId, "Personal Folders\\Inbox"));
  for (int i = 0; i < 7; ++i) {
    ComPtr<_MailItem> found;
    ASSERT_TRUE(g_OLExtFunc->GetMsgEntryID(found.Put(), inbox.Get(), storeId,
                                           DateText(Received(ids[i])), "S" + std::to_string(i),
                                           "Subj " + std::to_string(i)))
        << i;
    BSTR id = nullptr;
    found->get_EntryID(&id);
    EXPECT_EQ(Text(id), ids[i]);
  }
  ComPtr<_MailItem> none;
  EXPECT_FALSE(g_OLExtFunc->GetMsgEntryID(none.Put(), inbox.Get(), storeId,
                                          DateText(Received(ids[5])), "S5", "Other subject"));
  // Less than a millisecond apart is the same time.
  EXPECT_TRUE(g_OLExtFunc->GetMsgEntryID(none.Put(), inbox.Get(), storeId,
                                         DateText(Received(ids[1]) + 0.5 * kOneMillisecond), "S1",
                                         "Subj 1"));
  std::string entryId;
  EXPECT_TRUE(g_OLExtFunc->GetMessageID(entryId, storeId, "Personal Folders\\Inbox",
                                        DateText(Received(ids[4])), "S4", "Subj 4"));
  EXPECT_EQ(entryId, ids[4]);
}

TEST_F(TOLExtFuncTest, NonMailItemsInTheFolderDoNotStopTheSearch) {
  const std::int64_t t = 1772525667000000;
  Deliver("store/calendar.eml", store::StandardFolder::kInbox, t);
  std::string mail = DeliverBytes(MailText("A", "x", "b"), store::StandardFolder::kInbox, t);
  Deliver("store/calendar.eml", store::StandardFolder::kInbox, t);
  ComPtr<MAPIFolder> inbox;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(inbox.Put(), storeId, "Personal Folders\\Inbox"));
  ComPtr<_MailItem> found;
  EXPECT_TRUE(g_OLExtFunc->GetMsgEntryID(found.Put(), inbox.Get(), storeId,
                                         DateText(Received(mail)), "A", "x"));
}

TEST_F(TOLExtFuncTest, FindLastRecordReadsTheLog) {
  std::string entry;
  std::string last = "old";
  g_OLExtFunc->FindLastRecord("A", "x", "38420.5", entry, last);
  EXPECT_EQ(last, "");
  EXPECT_TRUE(Logged("not found !!!"));
  std::string id = DeliverBytes(MailText("A", "x", "b"));
  AppendRecord(RecordOf(id, "NN"));
  AppendRecord(RecordOf(id, "RS"));
  g_OLExtFunc->CloseLogFile();
  g_OLExtFunc->FindLastRecord("A", "x", DateText(Received(id)), entry, last);
  EXPECT_EQ(last, "RS");
  EXPECT_EQ(entry, "NN");
  g_OLExtFunc->CloseLogFile();
}

TEST_F(TOLExtFuncTest, FilteredMailCorrectedThenUndone) {
  std::string id = DeliverBytes(MailText("Ann", "numbers", Words(false, 900)));
  Train();
  std::string doc;
  ASSERT_TRUE(g_SBaseFunc->GetDoc(doc, id, storeId));
  float before = SpamScore(doc);
  std::u16string wid(id.begin(), id.end());
  std::u16string wstore(storeId.begin(), storeId.end());
  double t = Received(id);

  ASSERT_TRUE(g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(),
                                        wstore.c_str(), t, wstore.c_str(), t, "", "NN", nullptr));
  float learned = SpamScore(doc);
  EXPECT_NE(learned, before);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(0)[1], "RS");
  EXPECT_EQ(Fields(0)[7], "Personal Folders\\Spam");

  // The same correction again changes nothing in the base.
  ASSERT_TRUE(g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(),
                                        wstore.c_str(), t, wstore.c_str(), t, "NN", "RS", nullptr));
  EXPECT_EQ(SpamScore(doc), learned);
  EXPECT_EQ(Fields(1)[1], "RS");

  // Back to not spam: the learning is taken out again.
  ASSERT_TRUE(g_OLExtFunc->ReClassifies(false, u"\\\\Personal Folders\\Inbox", wid.c_str(),
                                        wstore.c_str(), t, wstore.c_str(), t, "NN", "RS", nullptr));
  EXPECT_EQ(SpamScore(doc), before);
  EXPECT_EQ(Fields(2)[1], "NN");
}

// Through the real log service: the correction's record reaches the file
// and is found again as the mail's last record.
TEST_F(TOLExtFuncTest, CorrectionRecordIsFoundAgainInTheLogFile) {
  double t = 0;
  ASSERT_NO_FATAL_FAILURE(CorrectToSpamWithTheLogService(903, "NN", &t));
  delete g_Common;  // writes every queued line
  g_Common = nullptr;
  FreeLogLocks();
  std::string entry, last;
  g_OLExtFunc->FindLastRecord("Ann", "numbers", DateText(t), entry, last);
  g_OLExtFunc->CloseLogFile();
  EXPECT_EQ(last, "RS");
  EXPECT_EQ(entry, "NN");
}

// A second correction right after the first finds the first one's record,
// although the record writer had not yet come round to writing it.
TEST_F(TOLExtFuncTest, ACorrectionStillQueuedIsFoundByTheNext) {
  double t = 0;
  ASSERT_NO_FATAL_FAILURE(CorrectToSpamWithTheLogService(904, "TN", &t));
  std::string entry, last;
  g_OLExtFunc->FindLastRecord("Ann", "numbers", DateText(t), entry, last);
  g_OLExtFunc->CloseLogFile();
  delete g_Common;
  g_Common = nullptr;
  FreeLogLocks();
  EXPECT_EQ(last, "RS");
  EXPECT_EQ(entry, "TN");
}

// A training run lifts its base's unverified mark only once the verification
// records it queued are in the record log, not while the writer still holds them.
TEST_F(TOLExtFuncTest, TheUnverifiedMarkIsLiftedOnceTheRecordsAreWritten) {
  Train();
  InitLogLocks();
  g_Common = new TCommon;
  g_SBaseFunc->MarkBaseUnverified();
  constexpr int kRecords = 20;
  for (int i = 0; i < kRecords; ++i) mail::LogRecord("verification record " + std::to_string(i));
  g_SBaseFunc->BaseVerified();
  HANDLE file = CreateFileA(g_LogPath.Get().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD size = file == INVALID_HANDLE_VALUE ? 0 : GetFileSize(file, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  delete g_Common;
  g_Common = nullptr;
  FreeLogLocks();
  EXPECT_EQ(size, kRecords * record_log::kRecordSize);
}

TEST_F(TOLExtFuncTest, WhiteListedAndUnclassifiedMailsAreNotLearned) {
  std::string id = DeliverBytes(MailText("Ann", "numbers", Words(false, 901)));
  Train();
  std::string doc;
  ASSERT_TRUE(g_SBaseFunc->GetDoc(doc, id, storeId));
  float before = SpamScore(doc);
  std::u16string wid(id.begin(), id.end());
  std::u16string wstore(storeId.begin(), storeId.end());
  double t = Received(id);
  g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(), wstore.c_str(), t,
                            wstore.c_str(), t, "", "WL", nullptr);
  g_OLExtFunc->ReClassifies(false, u"\\\\Personal Folders\\Inbox", wid.c_str(), wstore.c_str(), t,
                            wstore.c_str(), t, "WL", "RS", nullptr);
  g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(), wstore.c_str(), t,
                            wstore.c_str(), t, "", "NC", nullptr);
  EXPECT_EQ(SpamScore(doc), before);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Fields(0)[1], "RS");
  EXPECT_EQ(Fields(1)[1], "WL");
  EXPECT_EQ(Fields(2)[1], id);  // empty code: the fields shift
}

// A failed verification does not say in which class the training mail was
// learned, and a white-listed mail is already not spam: these corrections
// leave the base as it is, and their records say what the user asked for.
TEST_F(TOLExtFuncTest, CorrectionsOfAFailedVerificationOrAWhiteListedMailLearnNothing) {
  std::string id = DeliverBytes(MailText("Ann", "numbers", Words(false, 905)));
  Train();
  std::string doc;
  ASSERT_TRUE(g_SBaseFunc->GetDoc(doc, id, storeId));
  const std::pair<float, float> before = Scores(doc);
  std::u16string wid(id.begin(), id.end());
  std::u16string wstore(storeId.begin(), storeId.end());
  double t = Received(id);
  g_OLExtFunc->ReClassifies(false, u"\\\\Personal Folders\\Inbox", wid.c_str(), wstore.c_str(), t,
                            wstore.c_str(), t, "", "TF", nullptr);
  EXPECT_EQ(Scores(doc), before);
  g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(), wstore.c_str(), t,
                            wstore.c_str(), t, "", "RN", nullptr);  // undone
  EXPECT_EQ(Scores(doc), before);
  g_OLExtFunc->ReClassifies(false, u"\\\\Personal Folders\\Inbox", wid.c_str(), wstore.c_str(), t,
                            wstore.c_str(), t, "", "WL", nullptr);
  EXPECT_EQ(Scores(doc), before);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Fields(0)[1], "RN");
  EXPECT_EQ(Fields(1)[1], "RS");
  EXPECT_EQ(Fields(2)[1], "WL");
}

TEST_F(TOLExtFuncTest, DeletedSpamCorrectedAsSpamKeepsItsCode) {
  std::string id = Deliver("store/plain.eml", store::StandardFolder::kDeletedItems);
  Train();
  MAPIFolder* deleted = nullptr;
  g_NameSpace->GetDefaultFolder(olFolderDeletedItems, &deleted);
  BSTR folderId = nullptr;
  deleted->get_EntryID(&folderId);
  deleted->Release();
  std::u16string wid(id.begin(), id.end());
  std::u16string wstore(storeId.begin(), storeId.end());
  g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(), wstore.c_str(), 1, 
                            wstore.c_str(), 1, "", "NS", folderId);
  SysFreeString(folderId);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(0)[1], "NS");
}

TEST_F(TOLExtFuncTest, WithoutABaseNothingIsLearnedOrRecorded) {
  std::string id = Deliver("store/plain.eml");
  std::u16string wid(id.begin(), id.end());
  std::u16string wstore(storeId.begin(), storeId.end());
  EXPECT_FALSE(g_OLExtFunc->ReClassifies(true, u"\\\\Personal Folders\\Spam", wid.c_str(),
                                         wstore.c_str(), 1, wstore.c_str(), 1, "", "NN", nullptr));
  EXPECT_TRUE(records.empty());
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Quorvane");
}

TEST_F(TOLExtFuncTest, GraphReclassificationMovesTheMail) {
  std::string id = DeliverBytes(MailText("Ann", "numbers", Words(false, 902)));
  Train();
  AppendRecord(RecordOf(id, "NN"));
  double t = Received(id);
  ASSERT_TRUE(g_OLExtFunc->GraphReClassifies(storeId, "Personal Folders\\Inbox", DateText(t),
                                             "Ann", "numbers", true));
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string_view> f = Fields(0);
  EXPECT_EQ(f[record_log::kCodeField], "RS");
  EXPECT_EQ(f[record_log::kFolderPathField], "Personal Folders\\Spam");
  // The mail now sits in the spam folder under a new EntryID.
  ComPtr<MAPIFolder> spam;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(spam.Put(), storeId, "Personal Folders\\Spam"));
  ComPtr<_MailItem> moved;
  ASSERT_TRUE(g_OLExtFunc->GetMsgEntryID(moved.Put(), spam.Get(), storeId, DateText(t), "Ann",
                                         "numbers"));
  BSTR newId = nullptr;
  moved->get_EntryID(&newId);
  const std::string newText = Text(newId);
  EXPECT_NE(newText, id);
  EXPECT_EQ(f[record_log::kEntryIdField], id);  // the EntryID it was corrected under
  EXPECT_EQ(f[record_log::kSenderField], "Ann");  // read where the mail went
  EXPECT_EQ(f[record_log::kSubjectField], "numbers");
  VARIANT_BOOL unread = VARIANT_TRUE;
  moved->get_UnRead(&unread);
  EXPECT_EQ(unread, VARIANT_FALSE);
  EXPECT_FALSE(g_OLExtFunc->GraphReClassifies(storeId, "Personal Folders\\Inbox", DateText(t),
                                              "Ann", "numbers", true));
  EXPECT_TRUE(Logged("Mail item cannot be located..."));
}

// The correction is learned and recorded all the same, but where the mail
// stayed, so that the graph still finds it from its last record.
TEST_F(TOLExtFuncTest, GraphReclassificationWhoseMoveFailsRecordsWhereTheMailStayed) {
  std::string id = DeliverBytes(MailText("Ann", "numbers", Words(false, 904)));
  Train();
  AppendRecord(RecordOf(id, "NN"));
  std::string doc;
  ASSERT_TRUE(g_SBaseFunc->GetDoc(doc, id, storeId));
  const float before = SpamScore(doc);
  double t = Received(id);
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Move" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  EXPECT_TRUE(g_OLExtFunc->GraphReClassifies(storeId, "Personal Folders\\Inbox", DateText(t),
                                             "Ann", "numbers", true));
  store::SetFaultHook(nullptr);
  EXPECT_TRUE(Logged("Graph ReClassifies - Move failed !!!"));
  EXPECT_NE(SpamScore(doc), before);  // learned as asked
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string_view> f = Fields(0);
  EXPECT_EQ(f[record_log::kCodeField], "RS");
  EXPECT_EQ(f[record_log::kEntryIdField], id);
  EXPECT_EQ(f[record_log::kFolderPathField], "Personal Folders\\Inbox");
  EXPECT_EQ(f[record_log::kStoreIdField], storeId);
  ComPtr<MAPIFolder> inbox;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(inbox.Put(), storeId, std::string(f[record_log::kFolderPathField])));
  ComPtr<_MailItem> still;
  EXPECT_TRUE(g_OLExtFunc->GetMsgEntryID(still.Put(), inbox.Get(), storeId, std::string(f[record_log::kReceivedField]),
                                         "Ann", "numbers"));
}

TEST_F(TOLExtFuncTest, DeletionRecordCarriesSenderAndSubjectReadBeforeTheMove) {
  std::string id = Deliver("store/plain.eml");
  double t = Received(id);
  ASSERT_TRUE(g_OLExtFunc->MoveItemToDelFolder(storeId, "Personal Folders\\Inbox", DateText(t),
                                               "Alice Martin", "Lunch on Thursday"));
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string_view> f = Fields(0);
  ASSERT_EQ(f.size(), record_log::kFieldCount);
  EXPECT_EQ(f[record_log::kCodeField], "RL");
  EXPECT_NE(f[record_log::kEntryIdField], id);
  EXPECT_EQ(f[record_log::kSpamScoreField], "0");
  EXPECT_EQ(f[record_log::kNonSpamScoreField], "0");
  EXPECT_EQ(f[record_log::kLengthField], "0");
  EXPECT_EQ(f[record_log::kSenderField], "Alice Martin");
  EXPECT_EQ(f[record_log::kFolderPathField], record_log::kDeletedFolderPath);
  EXPECT_EQ(f[record_log::kReceivedField], DateText(t));
  EXPECT_EQ(f[record_log::kSubjectField], "Lunch on Thursday");
  ComPtr<MAPIFolder> deleted;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(deleted.Put(), storeId,
                                          "Personal Folders\\Deleted Items"));
  ComPtr<_MailItem> found;
  EXPECT_TRUE(g_OLExtFunc->GetMsgEntryID(found.Put(), deleted.Get(), storeId, DateText(t),
                                         "Alice Martin", "Lunch on Thursday"));
}

TEST_F(TOLExtFuncTest, FailedDeletionMoveWritesNoRecordAndReportsFailure) {
  std::string id = Deliver("store/plain.eml");
  double t = Received(id);
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Move" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  EXPECT_FALSE(g_OLExtFunc->MoveItemToDelFolder(storeId, "Personal Folders\\Inbox", DateText(t),
                                                "Alice Martin", "Lunch on Thursday"));
  store::SetFaultHook(nullptr);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(Logged("MoveItemToDelFolder - Move failed !!!"));
  ComPtr<MAPIFolder> inbox;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(inbox.Put(), storeId, "Personal Folders\\Inbox"));
  ComPtr<_MailItem> still;
  EXPECT_TRUE(g_OLExtFunc->GetMsgEntryID(still.Put(), inbox.Get(), storeId, DateText(t),
                                         "Alice Martin", "Lunch on Thursday"));
}

TEST_F(TOLExtFuncTest, NonSpamCountSkipsStandardAndSpamFoldersAndStopsAbove100) {
  for (int i = 0; i < 3; ++i) DeliverBytes(MailText("A", "x" + std::to_string(i), "b"));
  Deliver("store/plain.eml", store::StandardFolder::kDrafts);
  Deliver("store/plain.eml", store::StandardFolder::kSentItems);
  Deliver("store/plain.eml", store::StandardFolder::kDeletedItems);
  int count = -1;
  g_OLExtFunc->GetNonSpamItemCount(count);
  EXPECT_EQ(count, 3);

  // Folders come in name order: Aaa (50), then the Inbox brings it above 100.
  store::FolderInfo aaa, zzz, spam;
  ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Aaa", &aaa).ok());
  ASSERT_TRUE(store_->CreateFolder(store_->topFolderId(), "Zzz", &zzz).ok());
  store::DeliverOptions options;
  store::EntryId id;
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(store_->Deliver(aaa.id, MailText("A", "a", "b"), options, &id).ok());
  }
  for (int i = 0; i < 57; ++i) DeliverBytes(MailText("A", "i", "b"));
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(store_->Deliver(zzz.id, MailText("A", "z", "b"), options, &id).ok());
  }
  g_OLExtFunc->GetNonSpamItemCount(count);
  EXPECT_EQ(count, 110);
}

TEST_F(TOLExtFuncTest, FailedCountIsBoxedAndTheSearchEnds) {
  std::string id = Deliver("store/plain.eml");
  ComPtr<MAPIFolder> inbox;
  ASSERT_TRUE(g_OLExtFunc->SeekMailFolder(inbox.Put(), storeId, "Personal Folders\\Inbox"));
  double t = Received(id);
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Count" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  ComPtr<_MailItem> found;
  EXPECT_FALSE(g_OLExtFunc->GetMsgEntryID(found.Put(), inbox.Get(), storeId, DateText(t),
                                          "Alice Martin", "Lunch on Thursday"));
  store::SetFaultHook(nullptr);
  std::vector<win::MessageBoxRequest> boxes = win::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "HRCHECK: ");
  EXPECT_NE(boxes[0].text.find("get_Count"), std::string::npos);

  // Cancel abandons the operation, which ends in its catch-all.
  win::SetMessageBoxHandler([](const win::MessageBoxRequest&) { return IDCANCEL; });
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Count" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  EXPECT_FALSE(g_OLExtFunc->GetMsgEntryID(found.Put(), inbox.Get(), storeId, DateText(t),
                                          "Alice Martin", "Lunch on Thursday"));
  store::SetFaultHook(nullptr);
  win::SetMessageBoxHandler(nullptr);
  EXPECT_TRUE(Logged("GetMsgEntryID - Exception Error Raised..."));
}

TEST_F(TOLExtFuncTest, UnreadableLogIsReportedAndLooksUnrecorded) {
  std::string id = DeliverBytes(MailText("A", "x", "b"));
  AppendRecord(RecordOf(id, "NN"));
  ASSERT_TRUE(g_OLExtFunc->OpenLogFile());
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "ReadFile" ? ERROR_READ_FAULT : 0;
  });
  std::string entry, last;
  g_OLExtFunc->FindLastRecord("A", "x", DateText(Received(id)), entry, last);
  win::SetFileFault(nullptr);
  g_OLExtFunc->CloseLogFile();
  EXPECT_EQ(last, "");
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "File Error");
  EXPECT_TRUE(Logged("OLExtFunc - Read File Error - "));
}

}  // namespace
