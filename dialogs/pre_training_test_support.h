// A mail profile for the pre-training tests: a store with an archive beside
// it, the settings, the connection state as the add-in fills it, and mail of
// the kinds the counting thread counts.
#pragma once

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

namespace pre_training_test {

using com::ComPtr;

inline std::string Mail(int n) {
  return "From: Lee <lee@example.com>\r\nSubject: Note " + std::to_string(n) +
         "\r\nContent-Type: text/plain\r\n\r\nText " + std::to_string(n) + "\r\n";
}
inline std::string MeetingRequest(int n) {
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

}  // namespace pre_training_test
