#include "mail/sbase_func.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/kz_api.h"
#include "mail/client_test_support.h"
#include "mail/record_lookup.h"
#include "platform/win/debug.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "services/common.h"
#include "services/log_paths.h"
#include "services/record_log_format.h"

namespace {

using mail_test::Hex;

const char* const kSpamWords[8] = {"FREE", "viagra", "cheap", "offer", "winner", "$$$", "click",
                                   "casino"};

std::string Words(bool spam, unsigned seed) {
  return mail_test::Words(spam ? kSpamWords : mail_test::kHamWords, seed, 60);
}

class TSBaseFuncTest : public mail_test::MailClientTest {
 protected:
  void SetUp() override {
    MailClientTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartEngine(Logs::kNone));
    CaptureRecords();
  }
  void TearDown() override {
    mail::SetRecordObserver(nullptr);
    KZCloseBase();
    MailClientTest::TearDown();
  }
  // A base trained on word lists, left open.
  void Train(TSBaseFunc& base) {
    ASSERT_NO_FATAL_FAILURE(mail_test::TrainOnWords(base, Words, 2));
    ASSERT_TRUE(base.OpenDatabase(true));
  }
  // A base trained on word lists as a training run finishes it: marked.
  void TrainMarked(TSBaseFunc& training) {
    ASSERT_TRUE(training.CreateDatabase());
    for (unsigned i = 0; i < 30; ++i) {
      ASSERT_TRUE(training.LearnText(Words(true, i)));
      const std::string ham = Words(false, i);
      ASSERT_EQ(KZLearnText(ham.data(), static_cast<unsigned>(ham.size()), false), KZ_OK);
    }
    ASSERT_TRUE(training.FinishTrainingUnverified());
  }
  std::vector<std::string_view> Fields(std::size_t i) {
    fieldText_ = "stamp\t" + records.at(i);
    return SplitRecordFields(fieldText_);
  }

  std::string fieldText_;
};

TEST_F(TSBaseFuncTest, DocumentIsBodyCrLfTransportHeaders) {
  std::string id = Deliver("store/plain.eml");
  store::MailContent c = Content(id);
  ASSERT_FALSE(c.transportHeaders.empty());
  TSBaseFunc base;
  std::string doc = "old";
  ASSERT_TRUE(base.GetDoc(doc, id, storeId));
  EXPECT_EQ(doc, c.body + "\r\n" + c.transportHeaders);
}

TEST_F(TSBaseFuncTest, DocumentOfHtmlMailCarriesItsLinks) {
  std::string id = Deliver("store/html_links.eml");
  store::MailContent c = Content(id);
  TSBaseFunc base;
  std::string doc;
  ASSERT_TRUE(base.GetDoc(doc, id, storeId));
  EXPECT_EQ(doc, c.body +
                     "<href=\"http://shop.example/deal?id=42\">"
                     "<src='http://cdn.shop.example/banner.png'>"
                     "<href=\"http://shop.example/unsub\">\r\n" +
                     c.transportHeaders);
}

TEST_F(TSBaseFuncTest, ItemWithoutTransportHeadersGetsTheComposedBlock) {
  std::string id = Deliver("store/calendar.eml");
  store::MailContent c = Content(id);
  ASSERT_TRUE(c.transportHeaders.empty());
  TSBaseFunc base;
  std::string doc;
  ASSERT_TRUE(base.GetDoc(doc, id, storeId));
  EXPECT_EQ(doc, c.body + "\r\nFrom: \"Dana Lee\"<dana@example.com>\r\nSubject: Team offsite\r\n\r\n");
}

TEST_F(TSBaseFuncTest, AnonymousMailHasEmptyFromLineAndBlankRecordTexts) {
  std::string id = Deliver("mail/anonymous.eml");
  store::MailContent c = Content(id);
  ASSERT_TRUE(c.senderName.empty());
  ASSERT_TRUE(c.subject.empty());
  TSBaseFunc base;
  std::string doc;
  ASSERT_TRUE(base.GetDoc(doc, id, storeId));
  EXPECT_EQ(doc, c.body + "\r\nFrom: \"\"\r\nSubject: \r\n\r\n");
  EXPECT_EQ(base.GetSenderName(id, storeId), " ");
  EXPECT_EQ(base.GetSubject(id, storeId), " ");
}

TEST_F(TSBaseFuncTest, UnreachableMailIsAFailedClassificationNotZeroScores) {
  Deliver("store/plain.eml");
  TSBaseFunc base;
  Train(base);
  std::string gone = Hex(std::string("\0\0\0\0", 4) + std::string(17, 'x'));
  bool isSpam = true;
  int length = -1;
  float x = -1, y = -1;
  EXPECT_FALSE(base.ClassifyMail(gone, storeId, isSpam, length, x, y));
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(isSpam);
  std::string doc;
  EXPECT_FALSE(base.GetDoc(doc, gone, storeId));
  EXPECT_EQ(doc, "");
  int learned = -1;
  EXPECT_FALSE(base.LearnMail(gone, storeId, learned, true));
  EXPECT_FALSE(base.UnlearnMail(gone, storeId, doc, true));
  EXPECT_FALSE(base.RelearnMail(gone, storeId, doc, true));

  std::u16string wideId(gone.begin(), gone.end());
  std::u16string wideStore(storeId.begin(), storeId.end());
  EXPECT_TRUE(base.WriteRecord(wideId.c_str(), wideStore.c_str(), "RS", "Personal Folders\\Spam",
                               38420.5, wideStore.c_str(), 38420.25, nullptr));
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string_view> f = Fields(0);
  ASSERT_EQ(f.size(), record_log::kFieldCount);
  EXPECT_EQ(f[record_log::kCodeField], "TF");
  EXPECT_EQ(f[record_log::kSpamScoreField], "0.0000000");
  EXPECT_EQ(f[record_log::kSenderField], " ");
  EXPECT_EQ(f[record_log::kSubjectField], " ");
}

TEST_F(TSBaseFuncTest, ClassifiesLearnsAndRecordsThroughTheEngine) {
  std::string mail = "Received: from a by b; Tue, 03 Mar 2026 09:15:27 +0100\r\n"
                     "From: Win <win@lotto.example>\r\nSubject: prize\r\n"
                     "Content-Type: text/plain\r\n\r\n" + Words(true, 500) + "\r\n";
  std::string id = DeliverBytes(mail);
  TSBaseFunc base;
  Train(base);
  bool isSpam = false;
  int length = 0;
  float x = 0, y = 0;
  ASSERT_TRUE(base.ClassifyMail(id, storeId, isSpam, length, x, y));
  EXPECT_TRUE(isSpam);
  std::string doc;
  ASSERT_TRUE(base.GetDoc(doc, id, storeId));
  EXPECT_EQ(length, static_cast<int>(doc.size()));

  // Mail texts stay out of the debug output.
  EXPECT_EQ(win::DebugOutputText().find("prize"), std::string::npos);
  EXPECT_EQ(win::DebugOutputText().find(doc.substr(0, 20)), std::string::npos);

  std::string relearned;
  ASSERT_TRUE(base.RelearnMail(id, storeId, relearned, false));
  EXPECT_EQ(relearned, doc);
  ASSERT_TRUE(base.UnlearnMail(id, storeId, relearned, false));
  float x2 = 0, y2 = 0;
  ASSERT_TRUE(base.ClassifyText(doc, x2, y2));
  EXPECT_FLOAT_EQ(x2, x);  // learning undone exactly
  EXPECT_FLOAT_EQ(y2, y);

  std::u16string wideId(id.begin(), id.end());
  std::u16string wideStore(storeId.begin(), storeId.end());
  base.WriteRecord(wideId.c_str(), wideStore.c_str(), "RS", "Personal Folders\\Spam", 38420.5,
                   wideStore.c_str(), 38420.25, &doc);
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string_view> f = Fields(0);
  ASSERT_EQ(f.size(), record_log::kFieldCount);
  EXPECT_EQ(f[record_log::kCodeField], "RS");
  EXPECT_EQ(f[record_log::kEntryIdField], id);
  char score[32];
  std::snprintf(score, sizeof score, "%.7f", static_cast<double>(x));
  EXPECT_EQ(f[record_log::kSpamScoreField], score);
  EXPECT_EQ(f[record_log::kLengthField], std::to_string(doc.size()));
  EXPECT_EQ(f[record_log::kSenderField], "Win");
  EXPECT_EQ(f[record_log::kFolderPathField], "Personal Folders\\Spam");
  EXPECT_EQ(f[record_log::kReceivedField], "38420.50000000000000");
  EXPECT_EQ(f[record_log::kSubjectField], "prize");
}

TEST_F(TSBaseFuncTest, VerificationRecordsReportMisclassification) {
  std::string mail = "From: Win <win@lotto.example>\r\nSubject: prize\r\n"
                     "Content-Type: text/plain\r\n\r\n" + Words(true, 501) + "\r\n";
  std::string id = DeliverBytes(mail);
  TSBaseFunc base;
  Train(base);
  _MailStruct item;
  item.entryId = id;
  item.storeId = storeId;
  item.folderPath = "Personal Folders\\Inbox";
  item.receivedTime = 38420.5;
  item.creationTime = 38420.25;
  bool misclassified = false;
  base.WriteTrainingRecord("TN", item, &misclassified);
  EXPECT_TRUE(misclassified);
  base.WriteTrainingRecord("TS", item, &misclassified);
  EXPECT_FALSE(misclassified);
  KZCloseBase();  // classification now fails
  base.WriteTrainingRecord("TN", item, &misclassified);
  EXPECT_FALSE(misclassified);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(Fields(0)[1], "TN");
  EXPECT_EQ(Fields(1)[1], "TS");
  EXPECT_EQ(Fields(2)[1], "TF");
  EXPECT_TRUE(Logged("DB Not Open!!"));
}

// A NUL byte in a header ends no text early: it becomes a blank, as the
// record's other control characters do.
TEST_F(TSBaseFuncTest, NulInSubjectOrSenderIsABlankInTheRecord) {
  std::string mail = std::string("From: Win") + '\0' + "ner <win@lotto.example>\r\nSubject: big" +
                     '\0' + "prize\r\nContent-Type: text/plain\r\n\r\n" + Words(true, 502) +
                     "\r\n";
  std::string id = DeliverBytes(mail);
  TSBaseFunc base;
  Train(base);
  EXPECT_EQ(base.GetSubject(id, storeId), "big prize");
  EXPECT_EQ(base.GetSenderName(id, storeId), "Win ner");
  _MailStruct item;
  item.entryId = id;
  item.storeId = storeId;
  item.folderPath = "Personal Folders\\Inbox";
  base.WriteTrainingRecord("TS", item, nullptr);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Fields(0)[6], "Win ner");
  EXPECT_EQ(Fields(0)[12], "big prize");
}

TEST_F(TSBaseFuncTest, MissingBaseShowsItsBoxOnlyWhenAsked) {
  TSBaseFunc base;
  EXPECT_FALSE(base.OpenDatabase(false));
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
  EXPECT_FALSE(base.OpenDatabase(true));
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].text,
            "Database Not Found!! Please re-run training process.");
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Quorvane");
  EXPECT_FALSE(base.NextPass());
  EXPECT_TRUE(Logged("DB Not Open!!"));
}

// A base finished but not yet verified serves the process whose run verifies
// it, and no one else: once that run's object is gone without the records, the
// base is refused (one error-log line per object) until a run verifies a base.
TEST_F(TSBaseFuncTest, UnverifiedBaseIsOpenedOnlyByTheProcessVerifyingIt) {
  TSBaseFunc ui;
  {
    auto training = std::make_unique<TSBaseFunc>();
    ASSERT_NO_FATAL_FAILURE(mail_test::TrainOnWords(*training, Words, 1));
    training->MarkBaseUnverified();
    EXPECT_TRUE(GetFileAttributesA("C:\\QV\\DB\\filterdb.unverified") !=
                INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ui.OpenDatabase(false));  // new mail during the verification
    training.reset();                     // the run ends before its records are written
  }
  EXPECT_FALSE(ui.OpenDatabase(false));
  EXPECT_FALSE(ui.OpenDatabase(true));
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].text,
            "Database Not Found!! Please re-run training process.");
  int lines = 0;
  for (const std::string& line : errors) lines += line.find("please re-run training") != std::string::npos;
  EXPECT_EQ(lines, 1);

  TSBaseFunc next;
  ASSERT_NO_FATAL_FAILURE(mail_test::TrainOnWords(next, Words, 1));
  next.MarkBaseUnverified();
  next.BaseVerified();
  EXPECT_EQ(GetFileAttributesA("C:\\QV\\DB\\filterdb.unverified"), INVALID_FILE_ATTRIBUTES);
  KZCloseBase();
  EXPECT_TRUE(ui.OpenDatabase(false));
}

// A run finishes its base marked, and lifts the mark only once the record
// writer has its verification records out; while they wait, the mark stays,
// so that no later start takes the base up with records missing.
TEST_F(TSBaseFuncTest, FinishedBaseStaysMarkedWhileItsRecordsWait) {
  InitLogLocks();
  g_Common = new TCommon;  // no log folder: queued records cannot be written
  {
    TSBaseFunc training;
    ASSERT_NO_FATAL_FAILURE(TrainMarked(training));
    EXPECT_NE(GetFileAttributesA("C:\\QV\\DB\\filterdb.unverified"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA("C:\\QV\\DB\\filterdb.unverified.tmp"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(training.OpenDatabase(false));  // the run's own verification
    mail::LogRecord("a verification record");
    training.BaseVerified();
    EXPECT_TRUE(Logged("BaseVerified - Verification records still waiting to be written !!!"));
  }
  EXPECT_NE(GetFileAttributesA("C:\\QV\\DB\\filterdb.unverified"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(TSBaseFunc().OpenDatabase(false));
  delete g_Common;
  g_Common = nullptr;
  FreeLogLocks();
}

// Records written but not known to be on disk keep the mark as well. While a
// batch holds the record log no other opener gets in (here: every open from
// the training thread is refused as the batch's hold refuses it), so the
// records still have to reach the disk before the mark goes.
TEST_F(TSBaseFuncTest, FinishedBaseStaysMarkedWhenTheRecordLogCannotBeFlushed) {
  ASSERT_TRUE(win::CreateDirectoryTree("C:\\QV\\Log"));
  SetLogPaths("C:\\QV\\Log\\");
  InitLogLocks();
  g_Common = new TCommon;
  const std::thread::id trainingThread = std::this_thread::get_id();
  // A failed flush's line stays logged: the cases that expect none come first.
  for (const bool flushFails : {false, true}) {
    for (const bool heldByBatch : {false, true}) {
      SCOPED_TRACE(std::string(flushFails ? "flush fails" : "flush works") +
                   (heldByBatch ? ", held by a batch" : ""));
      TSBaseFunc training;
      ASSERT_NO_FATAL_FAILURE(TrainMarked(training));
      mail::LogRecord("a verification record");
      std::atomic<int> flushes{0};
      win::SetFileFault([&](std::string_view op, std::string_view path) -> DWORD {
        if (!path.ends_with("/log.txt")) return 0;
        if (op == "CreateFile" && heldByBatch && std::this_thread::get_id() == trainingThread) {
          return ERROR_SHARING_VIOLATION;
        }
        if (op != "FlushFileBuffers") return 0;
        ++flushes;
        return flushFails ? ERROR_WRITE_FAULT : 0;
      });
      training.BaseVerified();
      win::SetFileFault(nullptr);
      EXPECT_GE(flushes.load(), 1);
      EXPECT_EQ(GetFileAttributesA("C:\\QV\\DB\\filterdb.unverified") != INVALID_FILE_ATTRIBUTES,
                flushFails);
      EXPECT_EQ(Logged("BaseVerified - C:\\QV\\Log\\log.txt cannot be flushed !!!"), flushFails);
    }
  }
  delete g_Common;
  g_Common = nullptr;
  FreeLogLocks();
  SetLogPaths("");
}

TEST_F(TSBaseFuncTest, DeletingEitherInstanceClosesTheOpenBase) {
  std::string doc = Words(false, 7);
  float x, y;
  {
    TSBaseFunc ui;
    Train(ui);
    ASSERT_TRUE(ui.ClassifyText(doc, x, y));
    { TSBaseFunc training; }
    EXPECT_FALSE(ui.ClassifyText(doc, x, y));
    ASSERT_TRUE(ui.OpenDatabase(false));
    EXPECT_TRUE(ui.ClassifyText(doc, x, y));
  }
}

}  // namespace
