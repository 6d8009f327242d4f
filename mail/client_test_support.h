// A connected mail client for tests, on top of MailProfileTest: new mails
// advised to nothing, the base directory C:\QV\DB (and the log folder
// C:\QV\Log) on the test's own drive with the engine started, and the object
// model's application, namespace, Inbox, store top folder and Spam folder in
// the connection globals. Fixtures take the steps they need, in their order.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/kz_api.h"
#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/mapi_func.h"
#include "mail/mapi_test_support.h"
#include "mail/sbase_func.h"
#include "platform/outlook/driver.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "services/log_paths.h"

namespace mail_test {

// The text of a BSTR, which it frees.
inline std::string Text(BSTR b) {
  std::string s = com::Utf8FromBstr(b);
  SysFreeString(b);
  return s;
}

inline const char* const kHamWords[8] = {"meeting", "project", "schedule", "review",
                                         "report",  "team",    "lunch",    "agenda"};

// A text of count words drawn from an eight-word list, the same for a seed
// every time: the tests' bases are trained on such texts.
inline std::string Words(const char* const (&words)[8], unsigned seed, int count) {
  std::string out;
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (int i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    out += words[(x >> 16) % 8];
    out += ' ';
  }
  return out;
}

// A base trained on words: seeds 0 to 29 as spam and as non-spam, passes
// times over, then finished.
template <class WordsOf>
void TrainOnWords(TSBaseFunc& base, WordsOf words, int passes) {
  ASSERT_TRUE(base.CreateDatabase());
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) {
      ASSERT_TRUE(base.NextPass());
    }
    for (unsigned i = 0; i < 30; ++i) {
      ASSERT_TRUE(base.LearnText(words(true, i)));
      std::string ham = words(false, i);
      ASSERT_EQ(KZLearnText(ham.data(), static_cast<unsigned>(ham.size()), false), KZ_OK);
    }
  }
  ASSERT_TRUE(base.FinishTraining());
}

class MailClientTest : public MailProfileTest {
 protected:
  void SetUp() override {
    MailProfileTest::SetUp();
    SetNewMailAdviseCallback(&IgnoreNewMail);
  }

  enum class Logs { kNone, kLogFolder };
  // The drive, C:\QV\DB as g_DBDir and the engine; with kLogFolder also
  // C:\QV\Log as the log paths.
  void StartEngine(Logs logs) {
    win::SetDriveRoot(dir_.path() + "/drive");
    ASSERT_TRUE(win::CreateDirectoryTree("C:\\QV\\DB"));
    if (logs == Logs::kLogFolder) {
      ASSERT_TRUE(win::CreateDirectoryTree("C:\\QV\\Log"));
    }
    g_DBDir = "C:\\QV\\DB\\";
    if (logs == Logs::kLogFolder) SetLogPaths("C:\\QV\\Log\\");
    EngineApiInit();
  }
  void CaptureRecords() {
    mail::SetRecordObserver([this](const std::string& line) { records.push_back(line); });
  }

  // The application, g_NameSpace and g_Inbox.
  void OpenInbox() {
    ASSERT_EQ(outlook::CreateApplication(app_.Put()), S_OK);
    BSTR mapi = SysAllocString(u"MAPI");
    ASSERT_EQ(app_->GetNamespace(mapi, &g_NameSpace), S_OK);
    SysFreeString(mapi);
    ASSERT_EQ(g_NameSpace->GetDefaultFolder(olFolderInbox, &g_Inbox), S_OK);
  }
  // g_StoreRoot: the Inbox's parent.
  void OpenStoreRoot() {
    com::ComPtr<IDispatch> parent;
    ASSERT_EQ(g_Inbox->get_Parent(parent.Put()), S_OK);
    ASSERT_EQ(parent->QueryInterface(IID_MAPIFolder, reinterpret_cast<void**>(&g_StoreRoot)),
              S_OK);
  }
  // g_SpamFolder: a Spam folder the object model adds under g_StoreRoot.
  void AddSpamFolder() {
    com::ComPtr<_Folders> folders;
    ASSERT_EQ(g_StoreRoot->get_Folders(folders.Put()), S_OK);
    BSTR spam = SysAllocString(u"Spam");
    ASSERT_EQ(folders->Add(spam, com::VariantMissing(), &g_SpamFolder), S_OK);
    SysFreeString(spam);
  }
  // A folder the store makes beside the Inbox, behind the object model's back.
  void MakeTopFolder(const std::string& name, store::EntryId* id) {
    store::FolderInfo inbox;
    ASSERT_TRUE(
        store_->GetFolder(store_->StandardFolderId(store::StandardFolder::kInbox), &inbox).ok());
    store::FolderInfo folder;
    ASSERT_TRUE(store_->CreateFolder(inbox.parentId, name, &folder).ok());
    *id = folder.id;
  }
  // g_SpamFolder: the folder named Spam under root.
  void OpenSpamFolder(MAPIFolder* root) {
    com::ComPtr<_Folders> folders;
    ASSERT_EQ(root->get_Folders(folders.Put()), S_OK);
    VARIANT name = com::VariantBstr(u"Spam");
    ASSERT_EQ(folders->Item(name, &g_SpamFolder), S_OK);
    VariantClear(&name);
  }
  // Releases what the steps above put in the connection globals, and the
  // application.
  void Disconnect() {
    for (MAPIFolder** f : {&g_Inbox, &g_StoreRoot, &g_SpamFolder}) {
      if (*f) (*f)->Release();
      *f = nullptr;
    }
    if (g_NameSpace) g_NameSpace->Release();
    g_NameSpace = nullptr;
    app_.Reset();
  }

  // The item of an EntryID text, as the object model gives it.
  com::ComPtr<_MailItem> Item(const std::string& entryId) {
    std::u16string wide(entryId.begin(), entryId.end());
    BSTR id = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    com::ComPtr<IDispatch> item;
    g_NameSpace->GetItemFromID(id, com::VariantMissing(), item.Put());
    SysFreeString(id);
    return item ? item.As<_MailItem>() : com::ComPtr<_MailItem>();
  }
  double Received(const std::string& entryId) {
    DATE t = 0;
    Item(entryId)->get_ReceivedTime(&t);
    return t;
  }

  com::ComPtr<_Application> app_;
  std::vector<std::string> records;
};

}  // namespace mail_test
