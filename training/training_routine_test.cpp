#include "training/training_routine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/kz_api.h"
#include "mail/client_test_support.h"
#include "mail/connection_state.h"
#include "platform/outlook/driver.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "platform/win/thread.h"
#include "services/log_paths.h"
#include "training/sample_spam.h"
#include "training/training_objects.h"
#include "training/training_status.h"

namespace {

using com::ComPtr;

const char* const kSpamWords[8] = {"FREE", "pills", "cheap", "offer", "winner", "$$$", "click", "casino"};

std::string Words(bool spam, unsigned seed) {
  return mail_test::Words(spam ? kSpamWords : mail_test::kHamWords, seed, 40);
}

std::string Mail(bool spam, unsigned n) {
  return "Received: from relay.example.com by mx.example.net with ESMTP id Q" + std::to_string(n) +
         "; Tue, 3 Mar 2026 09:14:27 +0100\r\nX-Rcpt-To: <kim@example.org>\r\n"
         "From: Sender " + std::to_string(n) + " <s@example.com>\r\nSubject: " +
         (spam ? "Offer " : "Notes ") + std::to_string(n) + "\r\nContent-Type: text/plain\r\n\r\n" +
         Words(spam, n) + "\r\n";
}

std::string WithAttachment(bool spam, unsigned n) {
  return "From: Sender <s@example.com>\r\nSubject: " + std::string(spam ? "Offer " : "Notes ") +
         std::to_string(n) +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
         "--b1\r\nContent-Type: text/plain\r\n\r\n" + Words(spam, n) +
         "\r\n--b1\r\nContent-Type: text/csv; name=\"f.csv\"\r\n"
         "Content-Disposition: attachment; filename=\"f.csv\"\r\n\r\na,b\r\n--b1--\r\n";
}

class TrainingRoutineTest : public mail_test::MailClientTest {
 protected:
  void SetUp() override {
    MailClientTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartEngine(Logs::kLogFolder));
    ASSERT_TRUE(win::CreateDirectoryTree("C:\\Program"));
    mail::SetRecordObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(recordsMutex_);
      records_.push_back(line);
    });

    ASSERT_NO_FATAL_FAILURE(OpenInbox());
    ASSERT_NO_FATAL_FAILURE(OpenStoreRoot());
    ASSERT_NO_FATAL_FAILURE(MakeTopFolder("Spam", &spam_));
    ASSERT_NO_FATAL_FAILURE(OpenSpamFolder(g_StoreRoot));

    status_.state = tsIdle;
    g_TrainingStatus = &status_;
    SetTrainingControls({[this](bool on) {
                           performance_.push_back(on);
                           return true;
                         },
                         [this](bool on) { buttons_.push_back(on); }});
  }
  void TearDown() override {
    SetTrainingControls({});
    g_TrainingStatus = nullptr;
    g_TrainingCancel = 0;
    Disconnect();
    mail::SetRecordObserver(nullptr);
    KZCloseBase();
    SetLogPaths("");
    MailClientTest::TearDown();
  }

  void Put(const store::EntryId& folder, int count, bool spam) {
    for (int i = 0; i < count; ++i) {
      store::DeliverOptions o;
      o.receivedMicros = 1772525667000000 + (spam ? 500 + i : i) * 1000000LL;
      store::EntryId id;
      ASSERT_TRUE(store_->Deliver(folder, Mail(spam, spam ? 500 + i : i), o, &id).ok());
    }
  }
  void Choose(int nonSpam, int spam) {
    status_.nonSpamToUse = nonSpam;
    status_.nonSpamAvailable = nonSpam;
    status_.spamToUse = spam;
    status_.spamAvailable = spam;
  }
  void Samples(int count) {
    std::string file = std::to_string(count) + "\r\n";
    for (int i = 0; i < count; ++i) {
      std::string text = "To: <!*to*!>\r\nSubject: sample\r\n\r\n" + Words(true, 900 + i);
      file += "L " + std::to_string(text.size()) + " " + std::to_string(i + 1) + "\n" + text + "\r\n";
    }
    std::ofstream(win::HostPath("C:\\Program\\calllogText.hlq"), std::ios::binary) << file;
    g_SampleSpamPath.Set("C:\\Program\\calllogText.hlq");
  }
  // Runs a training thread to its end.
  TrainingState Run(bool deleteAttachments = false) {
    deleteAttachments_ = deleteAttachments;
    DWORD id = 0;
    HANDLE thread = LaunchTrainingThread(&params_, RtnTraining, &id);
    EXPECT_NE(thread, nullptr);
    if (thread == nullptr) return tsIdle;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_TRUE(TrainingThreadEnded(params_));
    EXPECT_EQ(running_.load(), 0);
    return ReadTrainingState(status_);
  }
  // Attachments of the mails of a folder, by subject.
  std::map<std::string, std::size_t> Attachments(const store::EntryId& folder) {
    std::vector<store::ItemInfo> items;
    EXPECT_TRUE(store_->ListItems(folder, &items).ok());
    std::map<std::string, std::size_t> out;
    for (const store::ItemInfo& info : items) {
      std::shared_ptr<const store::Item> item;
      EXPECT_TRUE(store_->ReadItem(info.id, &item).ok());
      if (item) out[item->content.subject] = item->content.attachments.size();
    }
    return out;
  }
  int Records(const std::string& code) {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    int n = 0;
    for (const std::string& line : records_) n += line.rfind(code + "\t", 0) == 0;
    return n;
  }

  store::EntryId spam_;
  _TrainingStatusStruct status_;
  std::atomic<BYTE> running_{0}, finished_{1}, deleteAttachments_{0};
  _TrainingThreadParamStruct params_{&running_, &finished_, &deleteAttachments_};
  std::mutex recordsMutex_;
  std::vector<std::string> records_;
  std::vector<bool> performance_, buttons_;
};

TEST_F(TrainingRoutineTest, RunTrainsVerifiesAndReopensTheBase) {
  Put(store_->StandardFolderId(store::StandardFolder::kInbox), 100, false);
  Put(spam_, 10, true);
  Samples(5);
  Choose(100, 10);
  EXPECT_EQ(Run(), tsCompleted);
  EXPECT_EQ(status_.nonSpamCount, 100);
  EXPECT_EQ(status_.spamCount, 15);  // ten mails and five samples per pass
  EXPECT_EQ(status_.sampleSpamUsed, 5);
  EXPECT_EQ(status_.phase, phVerifying);
  EXPECT_EQ(Records("TN") + Records("TF"), 100);
  EXPECT_EQ(Records("TS"), 10);
  EXPECT_EQ(performance_, std::vector<bool>{true});
  EXPECT_EQ(buttons_, std::vector<bool>{true});
  EXPECT_NE(::access(win::HostPath("C:\\QV\\DB\\filterdb.kzd").c_str(), F_OK), -1);
  EXPECT_FALSE(g_TrainSBaseFunc);  // the run's objects are freed
  EXPECT_FALSE(g_SpamList);
}

TEST_F(TrainingRoutineTest, VerifiedSpamLosesItsAttachments) {
  const store::EntryId inbox = store_->StandardFolderId(store::StandardFolder::kInbox);
  Put(inbox, 100, false);
  store::EntryId id;
  ASSERT_TRUE(store_->Deliver(inbox, WithAttachment(false, 1), {}, &id).ok());
  for (unsigned i = 0; i < 3; ++i) {
    ASSERT_TRUE(store_->Deliver(spam_, WithAttachment(true, 600 + i), {}, &id).ok());
  }
  Put(spam_, 50, true);
  Choose(101, 53);
  EXPECT_EQ(Run(true), tsCompleted);
  const auto spam = Attachments(spam_);
  EXPECT_EQ(spam.size(), 53u);
  for (const auto& [subject, count] : spam) EXPECT_EQ(count, 0u) << subject;
  EXPECT_EQ(Attachments(inbox)["Notes 1"], 1u);  // never from non-spam mail
}

TEST_F(TrainingRoutineTest, TooFewNonSpamMailsFailTheRun) {
  Put(store_->StandardFolderId(store::StandardFolder::kInbox), 99, false);
  Put(spam_, 3, true);
  Choose(99, 3);
  EXPECT_EQ(Run(), tsFailed);
  EXPECT_EQ(buttons_, std::vector<bool>{false});
  EXPECT_TRUE(performance_.empty());
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Quorvane");
  EXPECT_EQ(Records("TN"), 0);
}

TEST_F(TrainingRoutineTest, CompletedWithoutTheAddInStillReportsCompletion) {
  SetTrainingControls({});
  Put(store_->StandardFolderId(store::StandardFolder::kInbox), 100, false);
  Put(spam_, 100, true);
  Choose(100, 100);
  EXPECT_EQ(Run(), tsCompleted);
}

// A record log that cannot be restarted is reported; a first run, with no log
// to restart, reports nothing.
TEST_F(TrainingRoutineTest, RestartOfTheRecordLogThatFailsIsReported) {
  Put(store_->StandardFolderId(store::StandardFolder::kInbox), 100, false);
  Put(spam_, 100, true);
  Choose(100, 100);
  EXPECT_EQ(Run(), tsCompleted);
  EXPECT_FALSE(Logged("Can't restart record log - C:\\QV\\Log\\log.txt ...!!!"));

  ASSERT_TRUE(win::CreateDirectoryTree("C:\\QV\\Log"));
  // Another program reads the old log and does not let it be deleted.
  HANDLE reader = CreateFileA("C:\\QV\\Log\\log.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  status_.state = tsIdle;
  EXPECT_EQ(Run(), tsCompleted);
  CloseHandle(reader);
  EXPECT_TRUE(Logged("Can't restart record log - C:\\QV\\Log\\log.txt ...!!!"));
}

TEST_F(TrainingRoutineTest, FailedSetUpLeavesTheRecordAlone) {
  g_StoreRoot->Release();
  g_StoreRoot = nullptr;
  status_.state = tsCancelled;
  EXPECT_EQ(Run(), tsCancelled);
  EXPECT_TRUE(Logged("RtnTraining - Memory Allocation Failure..."));
  EXPECT_FALSE(g_TrainSBaseFunc);
}

}  // namespace
