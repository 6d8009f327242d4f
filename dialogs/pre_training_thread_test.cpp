#include "dialogs/pre_training_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "dialogs/pre_training_test_support.h"

namespace {

using com::ComPtr;
using pre_training_test::PreTrainingThreadTest;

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

// The Settings window's OK releases the spam folder and puts another in its
// place (FindSpamFolder); a count under way goes on with the folder it
// started with. Here the folder is replaced from the counting thread, as it
// reads its first EntryID (the spam folder's).
TEST_F(PreTrainingThreadTest, SpamFolderReplacedDuringTheCountIsNotTheCountsFolder) {
  FillStore();
  Folder(top_, "Junk");
  Put(store_.get(), Standard(store::StandardFolder::kInbox), 100);
  Connect();
  MAPIFolder* replacement = nullptr;
  {
    ComPtr<_Folders> folders;
    ASSERT_EQ(g_StoreRoot->get_Folders(folders.Put()), S_OK);
    VARIANT name = com::VariantBstr(u"Junk");
    ASSERT_EQ(folders->Item(name, &replacement), S_OK);
    VariantClear(&name);
  }
  std::atomic<bool> replaced{false};
  const std::thread::id ui = std::this_thread::get_id();
  store::SetFaultHook([&](std::string_view op) -> std::int32_t {
    if (op == "EntryID" && std::this_thread::get_id() != ui && !replaced.exchange(true)) {
      MAPIFolder* old = g_SpamFolder;  // as FindSpamFolder does it
      g_SpamFolder = replacement;
      old->Release();
    }
    return 0;
  });
  TfrmPreTraining f(nullptr);
  f.StartPreTraining();
  ASSERT_TRUE(vcl::PumpUntil([&] { return !f.Loading(); }, 60000));
  store::SetFaultHook(nullptr);
  EXPECT_TRUE(replaced.load());
  EXPECT_EQ(f.lblSpamAvail->Caption, "5");
  EXPECT_EQ(f.lblNonSpamAvail->Caption, "135");
}

// The same from the user-interface thread while the count goes on; the count
// gives its references back at its end, while the window still holds its block.
TEST_F(PreTrainingThreadTest, SpamFolderReplacedOnTheInterfaceThreadDuringTheCount) {
  FillStore();
  Put(store_.get(), Standard(store::StandardFolder::kInbox), 100);
  Connect();
  const auto refs = [](IUnknown* object) {
    object->AddRef();
    return object->Release();
  };
  const ULONG rootRefs = refs(g_StoreRoot);
  const ULONG nameSpaceRefs = refs(g_NameSpace);
  const ComPtr<MAPIFolder> first(g_SpamFolder);
  TfrmPreTraining f(nullptr);
  f.StartPreTraining();
  int replacements = 0;
  while (f.Loading()) {
    ComPtr<_Folders> folders;
    ASSERT_EQ(g_StoreRoot->get_Folders(folders.Put()), S_OK);
    VARIANT name = com::VariantBstr(u"Spam");
    MAPIFolder* found = nullptr;
    ASSERT_EQ(folders->Item(name, &found), S_OK);
    VariantClear(&name);
    MAPIFolder* old = g_SpamFolder;
    g_SpamFolder = found;
    old->Release();
    ++replacements;
    vcl::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GT(replacements, 0);
  EXPECT_EQ(f.lblSpamAvail->Caption, "5");
  EXPECT_EQ(f.lblNonSpamAvail->Caption, "135");
  EXPECT_EQ(refs(first.Get()), 1u);  // this test's own reference only
  EXPECT_EQ(refs(g_StoreRoot), rootRefs);
  EXPECT_EQ(refs(g_NameSpace), nameSpaceRefs);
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
