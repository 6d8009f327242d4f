#include "training/training_routine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/kz_api.h"
#include "engine/kz_test_support.h"
#include "mail/client_test_support.h"
#include "mail/connection_state.h"
#include "platform/outlook/driver.h"
#include "platform/win/clock.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "platform/win/thread.h"
#include "services/common.h"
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
  }
  void TearDown() override {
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
  // 100 non-spam mails, 10 spam mails and 5 samples, all chosen.
  void SmallStore() {
    Put(store_->StandardFolderId(store::StandardFolder::kInbox), 100, false);
    Put(spam_, 10, true);
    Samples(5);
    Choose(100, 10);
  }
  // A new reference to the folder of that name under the store root.
  MAPIFolder* TopFolder(const char16_t* name) {
    ComPtr<_Folders> folders;
    EXPECT_EQ(g_StoreRoot->get_Folders(folders.Put()), S_OK);
    VARIANT v = com::VariantBstr(name);
    MAPIFolder* folder = nullptr;
    EXPECT_EQ(folders->Item(v, &folder), S_OK);
    VariantClear(&v);
    return folder;
  }
  // Runs a training thread to its end.
  TrainingState Run(bool deleteAttachments = false) {
    deleteAttachments_ = deleteAttachments;
    DWORD id = 0;
    HANDLE thread = LaunchTrainingRun(&params_, &id);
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
  // The references held on an object right now.
  static ULONG Refs(IUnknown* object) {
    object->AddRef();
    return object->Release();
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
};

TEST_F(TrainingRoutineTest, RunTrainsVerifiesAndReopensTheBase) {
  SmallStore();
  const ULONG spamFolderRefs = Refs(g_SpamFolder);
  EXPECT_EQ(Run(), tsCompleted);
  EXPECT_EQ(Refs(g_SpamFolder), spamFolderRefs);  // the run's own reference is gone
  EXPECT_FALSE(params_.m_SpamFolder);
  EXPECT_EQ(status_.nonSpamCount, 100);
  EXPECT_EQ(status_.spamCount, 15);  // ten mails and five samples per pass
  EXPECT_EQ(status_.sampleSpamUsed, 5);
  EXPECT_EQ(status_.phase, phVerifying);
  // Every verification classified: a failed one would read "TF".
  EXPECT_EQ(Records("TN"), 100);
  EXPECT_EQ(Records("TS"), 10);
  EXPECT_EQ(Records("TF"), 0);
  EXPECT_EQ(status_.controls, tcEnable);
  EXPECT_NE(::access(win::HostPath("C:\\QV\\DB\\filterdb.kzd").c_str(), F_OK), -1);
  EXPECT_EQ(::access(win::HostPath("C:\\QV\\DB\\filterdb.unverified").c_str(), F_OK), -1);
  EXPECT_FALSE(g_TrainSBaseFunc);  // the run's objects are freed
  TSBaseFunc nextStart;
  EXPECT_TRUE(nextStart.OpenDatabase(false));
  EXPECT_FALSE(g_SpamList);
}

// The Settings window's OK releases the spam folder and puts another in its
// place; the run goes on with the folder it started with.
TEST_F(TrainingRoutineTest, SpamFolderReplacedDuringTheRunIsNotTheRunsFolder) {
  SmallStore();
  store::EntryId junk;
  ASSERT_NO_FATAL_FAILURE(MakeTopFolder("Junk", &junk));
  MAPIFolder* replacement = TopFolder(u"Junk");
  ASSERT_NE(replacement, nullptr);
  std::atomic<bool> replaced{false};
  store::SetFaultHook([&](std::string_view op) -> std::int32_t {
    if (op == "ListItems" && status_.phase.load() == phLoadingSpam && !replaced.exchange(true)) {
      MAPIFolder* old = g_SpamFolder;  // as FindSpamFolder does it
      g_SpamFolder = replacement;
      old->Release();
    }
    return 0;
  });
  EXPECT_EQ(Run(), tsCompleted);
  store::SetFaultHook(nullptr);
  EXPECT_TRUE(replaced.load());
  EXPECT_EQ(Records("TS"), 10);
  EXPECT_EQ(Records("TN"), 100);
}

// The same from the user-interface thread while the run goes on.
TEST_F(TrainingRoutineTest, SpamFolderReplacedOnTheInterfaceThreadDuringTheRun) {
  SmallStore();
  DWORD id = 0;
  HANDLE thread = LaunchTrainingRun(&params_, &id);
  ASSERT_NE(thread, nullptr);
  while (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
    MAPIFolder* found = TopFolder(u"Spam");
    ASSERT_NE(found, nullptr);
    MAPIFolder* old = g_SpamFolder;
    g_SpamFolder = found;
    old->Release();
    Sleep(1);
  }
  CloseHandle(thread);
  EXPECT_EQ(ReadTrainingState(status_), tsCompleted);
  EXPECT_EQ(Records("TS"), 10);
}

// The process dies while the run writes its verification records: the next
// start must not take up a base whose records are only partly there (those
// mails would stay out of the graph and of corrections for good).
TEST_F(TrainingRoutineTest, KilledWhileVerifyingLeavesNoBaseInUse) {
  SmallStore();
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        std::atomic<int> verified{0};
        mail::SetRecordObserver([&verified](const std::string&) {
          if (++verified == 30) _exit(0);
        });
        Run();
        _exit(1);
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_NE(::access(win::HostPath("C:\\QV\\DB\\filterdb.kzd").c_str(), F_OK), -1);
  TSBaseFunc nextStart;
  EXPECT_FALSE(nextStart.OpenDatabase(false));
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
  EXPECT_TRUE(Logged("please re-run training"));
  // A run to its end makes the base usable again.
  EXPECT_EQ(Run(), tsCompleted);
  EXPECT_TRUE(nextStart.OpenDatabase(false));
}

// The process is killed at each file step of finishing, of the base's mark,
// of the record log's restart and of the verification records. The next
// start then finds either the old base with its own record log, or the new
// base, refused until a run verifies it, with the old record log gone; it
// finds the new base in use only with every verification record written.
class TrainingKillTrial : public TrainingRoutineTest {
 protected:
  // The texts of a record log's records, in order.
  static std::vector<std::string> RecordTexts(const std::vector<std::uint8_t>& log) {
    std::vector<std::string> texts;
    for (std::size_t at = 0; at + 850 <= log.size(); at += 850) {
      const char* text = reinterpret_cast<const char*>(log.data() + at);
      texts.emplace_back(text, ::strnlen(text, 850));
    }
    return texts;
  }
  std::vector<std::uint8_t> LogBytes() const {
    const std::string path = win::HostPath("C:\\QV\\Log\\log.txt");
    return ::access(path.c_str(), F_OK) == 0 ? kztest::ReadHost(path) : std::vector<std::uint8_t>{};
  }
  // The scores of a few texts by the open base.
  static std::vector<float> Probe() {
    std::vector<float> scores;
    for (unsigned i = 0; i < 4; ++i) {
      const std::string text = Mail(i % 2 == 0, 700 + i);
      float x = -1, y = -1;
      KZClassifyText(text.data(), static_cast<unsigned>(text.size()), &x, &y);
      scores.insert(scores.end(), {x, y});
    }
    return scores;
  }
  // A run to its end with the record log written to its file.
  void RunWithRecordLog() {
    InitLogLocks();
    g_Common = new TCommon;
    status_.state = tsIdle;
    EXPECT_EQ(Run(), tsCompleted);
    delete g_Common;
    g_Common = nullptr;
    FreeLogLocks();
  }
  // The base the folder holds, taken up past its mark.
  std::vector<float> BaseOnDisk() {
    KZCloseBase();
    EXPECT_EQ(KZOpenBase(g_DBDir.c_str()), KZ_OK);
    std::vector<float> scores = Probe();
    KZCloseBase();
    return scores;
  }
};

TEST_F(TrainingKillTrial, KillAtEachStepLeavesTheOldBaseOrTheNewOneRefused) {
  SmallStore();
  RunWithRecordLog();
  const std::string db = win::HostPath("C:\\QV\\DB");
  const std::string logDir = win::HostPath("C:\\QV\\Log");
  KZCloseBase();
  const std::vector<float> oldScores = BaseOnDisk();
  const kztest::FolderSnapshot oldDb = kztest::SnapshotFolder(db);
  const kztest::FolderSnapshot oldLogs = kztest::SnapshotFolder(logDir);
  const std::vector<std::string> oldRecords = RecordTexts(LogBytes());
  ASSERT_EQ(oldRecords.size(), 110u);

  // The retrain learns ten spam mails more.
  Put(spam_, 10, true);
  Choose(100, 20);
  kztest::FileStepFilter counts = [&](std::string_view op, std::string_view path) {
    static const std::string_view kWrites[] = {"CreateFile", "WriteFile", "FlushFileBuffers", "FlushFolder",
                                               "MoveFileEx", "DeleteFile", "SetEndOfFile"};
    if (std::find(std::begin(kWrites), std::end(kWrites), op) == std::end(kWrites)) return false;
    if (path.starts_with(db + "/")) return true;
    // The record log: its restart and the opening of each batch of records.
    return path == logDir + "/log.txt" && (op == "CreateFile" || op == "DeleteFile");
  };
  std::map<std::string, int> seen;
  std::vector<float> newScores;
  for (int step = 1;; ++step) {
    ASSERT_LT(step, 400) << "the run never ran to its end";
    KZCloseBase();
    kztest::RestoreFolder(db, oldDb);
    kztest::RestoreFolder(logDir, oldLogs);
    const bool killed = kztest::RunInChildKilledAtFileStep(
        step,
        [this] {
          InitLogLocks();
          g_Common = new TCommon;
          Run();
        },
        counts);
    const std::string what = killed ? "after a kill before step " + std::to_string(step) : "after the whole run";
    const std::vector<float> onDisk = BaseOnDisk();
    TSBaseFunc nextStart;
    const bool opened = nextStart.OpenDatabase(false);
    const std::vector<std::string> records = RecordTexts(LogBytes());
    int fromOldLog = 0;
    int verification = 0;
    for (const std::string& r : records) {
      fromOldLog += std::find(oldRecords.begin(), oldRecords.end(), r) != oldRecords.end();
      verification += r.find("\tTN\t") != std::string::npos || r.find("\tTS\t") != std::string::npos;
    }
    if (onDisk == oldScores) {
      EXPECT_TRUE(opened) << "the old base is refused " << what;
      EXPECT_EQ(records, oldRecords) << "the old base without its record log " << what;
      ++seen["old"];
    } else if (opened) {
      EXPECT_EQ(fromOldLog, 0) << "the new base in use with the old record log " << what;
      EXPECT_EQ(verification, 120) << "the new base in use without its verification records " << what;
      if (newScores.empty()) newScores = onDisk;
      EXPECT_EQ(onDisk, newScores) << what;
      ++seen["new in use"];
    } else {
      EXPECT_EQ(fromOldLog, 0) << "the old record log beside the refused new base " << what;
      TSBaseFunc again;
      EXPECT_FALSE(again.OpenDatabase(false)) << what;
      ++seen["new refused"];
    }
    if (!killed) {
      EXPECT_TRUE(opened) << what;
      break;
    }
  }
  EXPECT_GT(seen["old"], 0);
  EXPECT_GT(seen["new refused"], 0);
  for (const auto& [outcome, count] : seen) std::printf("%s: %d\n", outcome.c_str(), count);
}

// Finishing that fails before it replaces a file keeps the old base in use;
// one that fails after leaves the new base, refused until it is verified.
TEST_F(TrainingKillTrial, FailedFinishingKeepsTheOldBaseOrRefusesTheNew) {
  SmallStore();
  RunWithRecordLog();
  int spam = 10;
  for (const auto& [file, keepsOld] : {std::pair{"filterdb.kzc.tmp", true}, std::pair{"filterdb.kzn.tmp", true},
                                       std::pair{"filterdb.kzs.tmp", false}, std::pair{"filterdb.kzd.tmp", false}}) {
    const std::vector<float> oldScores = BaseOnDisk();
    // Each retrain learns five spam mails more than the base before it.
    store::EntryId id;
    for (int i = 0; i < 5; ++i, ++spam) ASSERT_TRUE(store_->Deliver(spam_, Mail(true, 800 + spam), {}, &id).ok());
    Choose(100, spam);
    const std::string target = std::string("/") + file;
    win::SetFileFault([&target](std::string_view op, std::string_view path) -> DWORD {
      return op == "MoveFileEx" && path.ends_with(target) ? ERROR_ACCESS_DENIED : 0;
    });
    status_.state = tsIdle;
    EXPECT_EQ(Run(), tsFailed) << file;
    win::SetFileFault(nullptr);
    TSBaseFunc nextStart;
    EXPECT_EQ(nextStart.OpenDatabase(false), keepsOld) << file;
    EXPECT_EQ(BaseOnDisk() == oldScores, keepsOld) << file;
    // A run to its end makes the folder's base the one in use again.
    RunWithRecordLog();
    EXPECT_TRUE(TSBaseFunc().OpenDatabase(false)) << file;
  }
}

// The spam folder's mail directory disappears before the spam walk, or while
// the run learns. The run goes on as the sample-spam rule has it: without a
// readable spam mail, the samples make up the spam side, and without samples
// the run fails with its notice. Either way the error log says once that the
// spam folder was missing, naming it.
TEST_F(TrainingRoutineTest, SpamFolderThatVanishesIsReportedOnce) {
  struct Case {
    const char* name;
    bool duringLearning;  // else before the spam walk
    int samples;
    TrainingState end;
  };
  for (const Case& c : {Case{"before_walk_with_samples", false, 5, tsCompleted},
                        Case{"before_walk_without_samples", false, 0, tsFailed},
                        Case{"during_learning", true, 5, tsCompleted}}) {
    SCOPED_TRACE(c.name);
    const std::string spamDir = store_->root() + "/Spam";
    std::filesystem::remove_all(spamDir);
    ASSERT_TRUE(std::filesystem::create_directories(spamDir + "/cur") &&
                std::filesystem::create_directories(spamDir + "/new") &&
                std::filesystem::create_directories(spamDir + "/tmp"));
    const store::EntryId inbox = store_->StandardFolderId(store::StandardFolder::kInbox);
    std::vector<store::ItemInfo> inboxItems;
    ASSERT_TRUE(store_->ListItems(inbox, &inboxItems).ok());
    if (inboxItems.empty()) Put(inbox, 100, false);
    Put(spam_, 10, true);
    Samples(c.samples);
    Choose(100, 10);
    errors.clear();
    win::ClearRecordedMessageBoxes();
    std::atomic<bool> removed{false};
    store::SetFaultHook([&](std::string_view) -> std::int32_t {
      const int phase = status_.phase.load();
      if ((c.duringLearning ? phase == phLearning : phase == phLoadingSpam) && !removed.exchange(true)) {
        std::filesystem::remove_all(spamDir);
      }
      return 0;
    });
    status_.state = tsIdle;
    EXPECT_EQ(Run(), c.end);
    store::SetFaultHook(nullptr);
    EXPECT_TRUE(removed.load());
    int lines = 0;
    for (const std::string& line : errors) {
      lines += line.find("Spam folder missing or unreadable") != std::string::npos &&
               line.find("\\Spam") != std::string::npos;
    }
    EXPECT_EQ(lines, 1) << "the error log says that the spam folder was missing, naming it";
    EXPECT_EQ(win::RecordedMessageBoxes().size(), c.end == tsFailed ? 1u : 0u);
    std::size_t store = 0;
    for (const std::string& line : errors) store += line.find("message store indicated by EntryID") != std::string::npos;
    std::printf("%s: %zu error lines, %zu of them naming the message store\n", c.name, errors.size(), store);
    if (!errors.empty()) std::printf("  first: %s\n  last: %s\n", errors.front().c_str(), errors.back().c_str());
  }
}

// Cancelled while verifying: the new base stays saved and usable, with the
// records written so far.
TEST_F(TrainingRoutineTest, CancelWhileVerifyingLeavesTheBaseUsable) {
  SmallStore();
  mail::SetRecordObserver([this](const std::string& line) {
    std::lock_guard<std::mutex> lock(recordsMutex_);
    records_.push_back(line);
    if (records_.size() == 30) g_TrainingCancel = 1;
  });
  EXPECT_EQ(Run(), tsCancelled);
  EXPECT_EQ(Records("TN") + Records("TS"), 30);
  TSBaseFunc nextStart;
  EXPECT_TRUE(nextStart.OpenDatabase(false));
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
  EXPECT_EQ(status_.controls, tcDisableSpamButtons);
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Quorvane");
  EXPECT_EQ(Records("TN"), 0);
}

// No add-in object takes part: the run only reports what the controls are to be.
TEST_F(TrainingRoutineTest, CompletedWithoutTheAddInStillReportsCompletion) {
  Put(store_->StandardFolderId(store::StandardFolder::kInbox), 100, false);
  Put(spam_, 100, true);
  Choose(100, 100);
  EXPECT_EQ(Run(), tsCompleted);
  EXPECT_EQ(status_.controls, tcEnable);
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
  const ULONG spamFolderRefs = Refs(g_SpamFolder);
  EXPECT_EQ(Run(), tsCancelled);
  EXPECT_EQ(Refs(g_SpamFolder), spamFolderRefs);
  EXPECT_TRUE(Logged("RtnTraining - Memory Allocation Failure..."));
  EXPECT_FALSE(g_TrainSBaseFunc);
}

TEST_F(TrainingRoutineTest, ThreadThatCannotStartGivesTheSpamFolderBack) {
  const ULONG spamFolderRefs = Refs(g_SpamFolder);
  win::SetThreadFault([](LPTHREAD_START_ROUTINE) -> DWORD { return ERROR_NOT_ENOUGH_MEMORY; });
  EXPECT_EQ(LaunchTrainingRun(&params_, nullptr), nullptr);
  win::SetThreadFault(nullptr);
  EXPECT_FALSE(params_.m_SpamFolder);
  EXPECT_EQ(Refs(g_SpamFolder), spamFolderRefs);
  EXPECT_TRUE(TrainingThreadEnded(params_));
}

}  // namespace
