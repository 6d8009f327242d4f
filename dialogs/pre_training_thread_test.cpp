#include "dialogs/pre_training_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include "dialogs/dialog_support.h"
#include "dialogs/frm_pre_training.h"
#include "mail/connection_state.h"
#include "mail/mapi_test_support.h"
#include "mail/ol_ext_func.h"
#include "platform/outlook/driver.h"
#include "platform/vcl/forms.h"
#include "platform/win/debug.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "services/reg_func.h"
#include "training/sample_spam.h"

namespace {

using com::ComPtr;

std::string Mail(int n) {
  return "From: Lee <lee@example.com>\r\nSubject: Note " + std::to_string(n) +
         "\r\nContent-Type: text/plain\r\n\r\nText " + std::to_string(n) + "\r\n";
}
std::string MeetingRequest(int n) {
  return "From: Lee <lee@example.com>\r\nSubject: Meeting " + std::to_string(n) +
         "\r\nContent-Type: text/calendar; method=REQUEST\r\n\r\nBEGIN:VCALENDAR\r\nMETHOD:REQUEST\r\nEND:VCALENDAR\r\n";
}

class PreTrainingThreadTest : public mail_test::MailProfileTest {
 protected:
  void SetUp() override {
    MailProfileTest::SetUp();
    vcl::TApplication::Ensure();
    archiveDir_ = dir_.path() + "/Archive";
    store::Profile p = store::CurrentProfile();
    p.otherStoreDirs = {archiveDir_};
    store::SetProfile(p);
    ASSERT_TRUE(store::MessageStore::Open(archiveDir_, &archive_).ok());
    win::SetDriveRoot(dir_.path() + "/drive");
    win::SetRegistryFile(dir_.path() + "/registry.reg");
    g_RegFunc = new TRegFunc("Outlook");
    dialogs::SetErrorObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      dialogErrors_.push_back(line);
    });
    store::FolderInfo inbox;
    ASSERT_TRUE(store_->GetFolder(store_->StandardFolderId(store::StandardFolder::kInbox), &inbox).ok());
    top_ = inbox.parentId;
  }
  void TearDown() override {
    dialogs::SetErrorObserver(nullptr);
    delete g_OLExtFunc;
    g_OLExtFunc = nullptr;
    for (MAPIFolder** f : {&g_SpamFolder, &g_StoreRoot, &g_Inbox}) {
      if (*f) (*f)->Release();
      *f = nullptr;
    }
    if (g_NameSpace) g_NameSpace->Release();
    g_NameSpace = nullptr;
    app_.Reset();
    delete g_RegFunc;
    g_RegFunc = nullptr;
    g_SampleSpamPath.Clear();
    MailProfileTest::TearDown();
  }
  store::EntryId Folder(const store::EntryId& parent, const std::string& name) {
    store::FolderInfo info;
    EXPECT_TRUE(store_->CreateFolder(parent, name, &info).ok());
    return info.id;
  }
  store::EntryId Standard(store::StandardFolder f) { return store_->StandardFolderId(f); }
  void Put(store::MessageStore* s, const store::EntryId& folder, int count, bool meetings = false) {
    for (int i = 0; i < count; ++i) {
      store::DeliverOptions o;
      o.receivedMicros = 1772525667000000 + (serial_++) * 1000000;
      store::EntryId id;
      EXPECT_TRUE(s->Deliver(folder, meetings ? MeetingRequest(i) : Mail(i), o, &id).ok());
    }
  }
  // The connection state as the add-in fills it.
  void Connect(bool withSpamFolder = true) {
    ASSERT_EQ(outlook::CreateApplication(app_.Put()), S_OK);
    BSTR mapi = SysAllocString(u"MAPI");
    ASSERT_EQ(app_->GetNamespace(mapi, &g_NameSpace), S_OK);
    SysFreeString(mapi);
    ASSERT_EQ(g_NameSpace->GetDefaultFolder(olFolderInbox, &g_Inbox), S_OK);
    ComPtr<IDispatch> parent;
    ASSERT_EQ(g_Inbox->get_Parent(parent.Put()), S_OK);
    ASSERT_EQ(parent->QueryInterface(IID_MAPIFolder, reinterpret_cast<void**>(&g_StoreRoot)), S_OK);
    if (withSpamFolder) {
      ComPtr<_Folders> folders;
      ASSERT_EQ(g_StoreRoot->get_Folders(folders.Put()), S_OK);
      VARIANT name = com::VariantBstr(u"Spam");
      ASSERT_EQ(folders->Item(name, &g_SpamFolder), S_OK);
      VariantClear(&name);
    }
    g_OLExtFunc = new TOLExtFunc;
  }
  // The usual store: spam 4 + 1, non-spam Inbox 12 + 3 and a folder of 18 mails and 2 meeting requests.
  void FillStore() {
    store::EntryId spam = Folder(top_, "Spam");
    Put(store_.get(), spam, 4);
    Put(store_.get(), Folder(spam, "Older"), 1);
    Put(store_.get(), Standard(store::StandardFolder::kInbox), 12);
    Put(store_.get(), Folder(Standard(store::StandardFolder::kInbox), "Lists"), 3);
    Put(store_.get(), Standard(store::StandardFolder::kSentItems), 50);
    Put(store_.get(), Standard(store::StandardFolder::kDeletedItems), 7);
    store::EntryId own = Folder(top_, "Projects");
    Put(store_.get(), own, 18);
    Put(store_.get(), own, 2, /*meetings=*/true);
    Put(archive_.get(), archive_->StandardFolderId(store::StandardFolder::kInbox), 30);
  }
  void SampleSpamFile(const std::string& bytes) {
    std::filesystem::create_directories(win::HostPath("C:\\Quorvane"));
    std::ofstream(win::HostPath("C:\\Quorvane\\calllogText.hlq"), std::ios::binary) << bytes;
    g_SampleSpamPath.Set("C:\\Quorvane\\calllogText.hlq");
  }
  // Runs one count to its end and gives its block.
  std::shared_ptr<PreTrainingCount> Count() {
    auto block = std::make_shared<PreTrainingCount>();
    block->TakeInputs();
    PreTrainingThreadProc(new PreTrainingThreadArg(block));
    EXPECT_EQ(block->countDone.load(), 1);
    return block;
  }
  std::vector<std::string> DialogErrors() {
    std::lock_guard<std::mutex> lock(mutex_);
    return dialogErrors_;
  }

  ComPtr<_Application> app_;
  std::string archiveDir_;
  std::shared_ptr<store::MessageStore> archive_;
  store::EntryId top_;
  int serial_ = 0;
  std::mutex mutex_;
  std::vector<std::string> dialogErrors_;
};

TEST_F(PreTrainingThreadTest, CountsTheSpamTreeAndTheOrdinaryFoldersOfTheDefaultStoreOnly) {
  FillStore();
  SampleSpamFile("  250\nL 5 1\nhello");
  Connect();
  auto c = Count();
  EXPECT_EQ(c->spamAvail, 5);
  EXPECT_EQ(c->nonSpamAvail, 12 + 3 + 18 + 2);  // meeting requests count as items
  EXPECT_EQ(c->sampleSpamAvail, 250);
  EXPECT_NE(win::DebugOutputText().find("From spam folder\n"), std::string::npos);
  EXPECT_TRUE(DialogErrors().empty());
}

TEST_F(PreTrainingThreadTest, WithoutASpamFolderNothingIsCounted) {
  FillStore();
  Connect(/*withSpamFolder=*/false);
  auto c = Count();
  EXPECT_EQ(c->spamAvail, 0);
  EXPECT_EQ(c->nonSpamAvail, 0);
}

TEST_F(PreTrainingThreadTest, TheSampleSpamCountIsZeroWhenMissingUnreadableOrNegative) {
  struct Case {
    const char* name;
    const char* bytes;  // null: no file
    int count;
    int errors;
  };
  const Case cases[] = {
      {"missing", nullptr, 0, 1},
      {"not a number", "many\nL 5 1\nhello", 0, 0},
      {"negative", "-40\n", 0, 0},
      {"plain", "17\n", 17, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.bytes) {
      SampleSpamFile(c.bytes);
    } else {
      g_SampleSpamPath.Set("C:\\Quorvane\\missing.hlq");
    }
    std::size_t before = DialogErrors().size();
    auto block = Count();
    EXPECT_EQ(block->sampleSpamAvail, c.count);
    auto errors = DialogErrors();
    ASSERT_EQ(errors.size() - before, static_cast<std::size_t>(c.errors));
    if (c.errors) {
      EXPECT_EQ(errors.back(), "Cannot open Sample Spam file.");
    }
  }
}

TEST_F(PreTrainingThreadTest, PreviousCountsAreTheLeadingNumbersOfTheSettingsTexts) {
  struct Case {
    const char* sample;
    const char* spam;
    const char* nonSpam;
    int prevSample, prevSpam, prevNonSpam;
  };
  const Case cases[] = {
      {"", "abc", "250x", 0, 0, 250},
      {"12", "-40", "300", 12, 0, 300},
  };
  for (const Case& c : cases) {
    g_RegFunc->SetSampleSpamUsed(c.sample);
    g_RegFunc->SetItemsUsed(c.spam, c.nonSpam);
    auto block = Count();
    EXPECT_EQ(block->prevSampleSpamUsed, c.prevSample) << c.sample;
    EXPECT_EQ(block->prevSpamUsed, c.prevSpam) << c.spam;
    EXPECT_EQ(block->prevNonSpamUsed, c.prevNonSpam) << c.nonSpam;
  }
}

TEST_F(PreTrainingThreadTest, TheWindowShowsWhatItsThreadCounted) {
  FillStore();
  Put(store_.get(), Standard(store::StandardFolder::kInbox), 100);
  SampleSpamFile("1000\n");
  Connect();
  TfrmPreTraining f(nullptr);
  f.StartPreTraining();
  ASSERT_TRUE(vcl::PumpUntil([&] { return !f.Loading(); }));
  EXPECT_EQ(f.lblSpamAvail->Caption, "5");
  EXPECT_EQ(f.lblNonSpamAvail->Caption, "135");
  EXPECT_EQ(f.lblSampleSpamAvail->Caption, "1000");
  EXPECT_TRUE(f.btnYes->Enabled);
}

// The first box the counting thread raises is held open until the test lets it go.
class HeldBox {
 public:
  HeldBox() {
    win::SetMessageBoxHandler([this](const win::MessageBoxRequest&) {
      std::unique_lock<std::mutex> lock(m_);
      if (shown_) return IDOK;  // only the first box is held
      shown_ = true;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
      return IDOK;
    });
  }
  ~HeldBox() { win::SetMessageBoxHandler(nullptr); }
  void WaitShown() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return shown_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool shown_ = false, released_ = false;
};

TEST_F(PreTrainingThreadTest, ALateThreadWritesOnlyIntoItsOwnCount) {
  FillStore();
  Connect();
  std::atomic<int> countReads{0};
  // The first item-count read fails, so the failed-call box holds the first thread.
  store::SetFaultHook([&](std::string_view op) -> HRESULT {
    return op == "Count" && countReads.fetch_add(1) == 0 ? E_FAIL : S_OK;
  });
  std::atomic<int> spamTraces{0};
  win::SetDebugOutputSink([&](std::string_view text) {
    if (text == "From spam folder\n") ++spamTraces;
  });
  {
    HeldBox box;
    {
      TfrmPreTraining f(nullptr);
      f.StartPreTraining();
      box.WaitShown();
      // The second count gives up waiting for the first and counts on its own.
      f.StartPreTraining();
      ASSERT_TRUE(vcl::PumpUntil([&] { return !f.Loading(); }, 60000));
      EXPECT_EQ(f.lblSpamAvail->Caption, "5");
      EXPECT_EQ(f.lblNonSpamAvail->Caption, "35");
      // More mail arrives; the late thread will count it into its own block only.
      Put(store_.get(), Standard(store::StandardFolder::kInbox), 10);
      box.Release();
      for (int i = 0; i < 20000 && spamTraces < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_EQ(spamTraces, 2);
      vcl::AdvanceTime(5);
      EXPECT_EQ(f.lblNonSpamAvail->Caption, "35");
    }
    // The window is gone; the late thread finishes in its own block.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  win::SetDebugOutputSink(nullptr);
}

}  // namespace
