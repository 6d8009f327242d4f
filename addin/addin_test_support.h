// A mail client for the add-in's tests: a fresh profile and store, the
// settings of an installed add-in (data directory and program folder on a
// drive of the test's own), the explorer's command bars, a scripted user, and
// the error and record lines captured.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "addin/ol_quorvane_impl.h"
#include "addin/ol_quorvane_ids.h"
#include "engine/kz_api.h"
#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/sbase_func.h"
#include "platform/office/explorer_bars.h"
#include "platform/outlook/driver.h"
#include "platform/store/entry_id.h"
#include "platform/store/fault.h"
#include "platform/store/message_store.h"
#include "platform/store/profile.h"
#include "platform/store/test_dir.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/clock.h"
#include "platform/win/help.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"
#include "services/reg_func.h"

namespace addin_test {

using com::ComPtr;

inline std::string Words(bool spam, unsigned seed) {
  static const char* kSpam[] = {"FREE", "pills", "cheap", "offer", "winner", "$$$", "click", "casino"};
  static const char* kHam[] = {"meeting", "project", "schedule", "review", "report", "team",
                               "lunch", "agenda"};
  std::string out;
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (int i = 0; i < 60; ++i) {
    x = x * 1103515245u + 12345u;
    out += (spam ? kSpam : kHam)[(x >> 16) % 8];
    out += ' ';
  }
  return out;
}

inline std::string Mail(const std::string& subject, bool spam, unsigned seed) {
  return "From: Someone <someone@example.org>\r\nSubject: " + subject +
         "\r\nContent-Type: text/plain\r\n\r\n" + Words(spam, seed) + "\r\n";
}

class AddinClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::TApplication::Ensure();
    win::SetUiThread();
    win::LoadRegistryText("");
    win::SetDriveRoot(dir_.path() + "/drive");
    std::filesystem::create_directories(dir_.path() + "/drive/QV/Data");
    std::filesystem::create_directories(dir_.path() + "/drive/QV/Program/Lang");
    std::filesystem::copy_file(std::string(QV_TESTDATA_DIR) + "/addin/Lang/Main.cfg",
                               dir_.path() + "/drive/QV/Program/Lang/Main.cfg");
    TRegFunc::WriteRegString(kProductKey, "Data Directory", "C:\\QV\\Data");
    TRegFunc::WriteRegString(kProductKey, "Program Path", "C:\\QV\\Program");
    TRegFunc::WriteRegString(kProductKey, "Version", "1.0.3");
    UseProfile("Test Profile");
    mail::SetErrorObserver([this](const std::string& line) { errors.push_back(line); });
    mail::SetRecordObserver([this](const std::string& line) { records.push_back(line); });
    win::ClearRecordedMessageBoxes();
    win::ClearRecordedHelpRequests();
  }
  void TearDown() override {
    Disconnect();
    addin_.Reset();
    app_.Reset();
    store::SetFaultHook(nullptr);
    win::RunPendingUiTasks();
    mail::SetErrorObserver(nullptr);
    mail::SetRecordObserver(nullptr);
    EXPECT_EQ(user.Problems(), std::vector<std::string>());
  }

  void UseProfile(const std::string& name) {
    store::Profile profile;
    profile.name = name;
    profile.storeDir = dir_.path() + "/Mail";
    profile.addressBookPath = std::string(QV_TESTDATA_DIR) + "/store/contacts.vcf";
    store::SetProfile(profile);
    store_.reset();
    ASSERT_TRUE(store::OpenProfileStore(&store_).ok());
  }

  // The mail client starting with the add-in enabled.
  void Connect() {
    if (!app_) {
      ASSERT_EQ(outlook::CreateApplication(app_.Put()), S_OK);
      ASSERT_EQ(app_->ActiveExplorer(explorer_.Put()), S_OK);
      bars_ = office::NewExplorerCommandBars();
      ASSERT_EQ(outlook::SetCommandBars(explorer_.Get(), bars_.Get()), S_OK);
    }
    ASSERT_EQ(TOLQuorVaneImpl::CreateInstance(nullptr, IID__IDTExtensibility2, addin_.PutVoid()),
              S_OK);
    ASSERT_EQ(addin_->OnConnection(app_.Get(), kConnectAtStartup, nullptr, nullptr), S_OK);
    ASSERT_EQ(addin_->OnStartupComplete(nullptr), S_OK);
  }
  void Disconnect() {
    if (addin_) addin_->OnDisconnection(kDisconnectHostShutdown, nullptr);
  }
  TOLQuorVaneImpl* Addin() const { return static_cast<TOLQuorVaneImpl*>(addin_.Get()); }

  store::EntryId StandardId(store::StandardFolder folder) { return store_->StandardFolderId(folder); }
  store::EntryId RootId() {
    store::FolderInfo inbox;
    EXPECT_TRUE(store_->GetFolder(StandardId(store::StandardFolder::kInbox), &inbox).ok());
    return inbox.parentId;
  }
  store::EntryId MakeFolder(const store::EntryId& parent, const std::string& name) {
    store::FolderInfo info;
    EXPECT_TRUE(store_->CreateFolder(parent, name, &info).ok());
    return info.id;
  }
  store::EntryId Deliver(const store::EntryId& folder, const std::string& bytes,
                         std::int64_t receivedMicros = 1772525667000000) {
    store::DeliverOptions options;
    options.receivedMicros = receivedMicros;
    store::EntryId id;
    EXPECT_TRUE(store_->Deliver(folder, bytes, options, &id).ok());
    return id;
  }
  std::size_t ItemCount(const store::EntryId& folder) {
    std::vector<store::ItemInfo> items;
    EXPECT_TRUE(store_->ListItems(folder, &items).ok());
    return items.size();
  }
  // The folder of the object model, by its store identifier.
  ComPtr<MAPIFolder> FolderOf(const store::EntryId& id) {
    ComPtr<_NameSpace> ns;
    BSTR mapi = SysAllocString(u"MAPI");
    EXPECT_EQ(app_->GetNamespace(mapi, ns.Put()), S_OK);
    SysFreeString(mapi);
    ComPtr<MAPIFolder> folder;
    FindFolder(ns.Get(), store::EntryIdToHex(id), &folder);
    return folder;
  }
  ComPtr<IDispatch> ItemOf(const store::EntryId& id) {
    ComPtr<_NameSpace> ns;
    BSTR mapi = SysAllocString(u"MAPI");
    EXPECT_EQ(app_->GetNamespace(mapi, ns.Put()), S_OK);
    SysFreeString(mapi);
    ComPtr<IDispatch> item;
    BSTR b = com::BstrFromUtf8(store::EntryIdToHex(id));
    EXPECT_EQ(ns->GetItemFromID(b, com::VariantMissing(), item.Put()), S_OK);
    SysFreeString(b);
    return item;
  }
  // A base trained on the texts of Words, saved and closed again.
  void TrainBase() {
    ASSERT_TRUE(g_SBaseFunc);
    ASSERT_TRUE(g_SBaseFunc->CreateDatabase());
    for (int pass = 0; pass < 2; ++pass) {
      if (pass > 0) {
        ASSERT_TRUE(g_SBaseFunc->NextPass());
      }
      for (unsigned i = 0; i < 30; ++i) {
        ASSERT_TRUE(g_SBaseFunc->LearnText(Words(true, i)));
        std::string ham = Words(false, i);
        ASSERT_EQ(KZLearnText(ham.data(), static_cast<unsigned>(ham.size()), false), KZ_OK);
      }
    }
    ASSERT_TRUE(g_SBaseFunc->FinishTraining());
    KZCloseBase();
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : errors) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::vector<std::string> RecordsWithCode(const std::string& code) const {
    std::vector<std::string> found;
    for (const std::string& line : records) {
      if (line.compare(0, code.size() + 1, code + "\t") == 0) found.push_back(line);
    }
    return found;
  }
  static bool Enabled(CommandBarControl* control) {
    VARIANT_BOOL on = VARIANT_FALSE;
    return control && SUCCEEDED(control->get_Enabled(&on)) && on != VARIANT_FALSE;
  }
  static std::u16string CaptionOf(CommandBarControl* control) {
    BSTR text = nullptr;
    if (!control || FAILED(control->get_Caption(&text))) return u"<none>";
    std::u16string caption(text ? text : u"", text ? SysStringLen(text) : 0);
    SysFreeString(text);
    return caption;
  }
  static int IndexOf(CommandBarControl* control) {
    int index = 0;
    if (control) control->get_Index(&index);
    return index;
  }

  store::TestDir dir_;
  std::shared_ptr<store::MessageStore> store_;
  ComPtr<_Application> app_;
  ComPtr<_Explorer> explorer_;
  ComPtr<_CommandBars> bars_;
  ComPtr<_IDTExtensibility2> addin_;
  vcl::ScriptedUser user;
  std::vector<std::string> errors;
  std::vector<std::string> records;

 private:
  static bool FindFolder(IDispatch* parent, const std::string& hexId, ComPtr<MAPIFolder>* out) {
    ComPtr<_Folders> folders;
    if (auto ns = ComPtr<IDispatch>(parent).As<_NameSpace>()) {
      ns->get_Folders(folders.Put());
    } else if (auto f = ComPtr<IDispatch>(parent).As<MAPIFolder>()) {
      f->get_Folders(folders.Put());
    }
    if (!folders) return false;
    ComPtr<MAPIFolder> folder;
    folders->GetFirst(folder.Put());
    while (folder) {
      BSTR id = nullptr;
      folder->get_EntryID(&id);
      const bool same = com::Utf8FromBstr(id) == hexId;
      SysFreeString(id);
      if (same) {
        *out = folder;
        return true;
      }
      if (FindFolder(folder.Get(), hexId, out)) return true;
      folders->GetNext(folder.Put());
    }
    return false;
  }
};

}  // namespace addin_test
