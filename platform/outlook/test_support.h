// A profile over a fresh store and an application on it, for the tests.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/outlook/driver.h"
#include "platform/store/entry_id.h"
#include "platform/store/fault.h"
#include "platform/store/profile.h"
#include "platform/store/test_dir.h"
#include "platform/win/ui_thread.h"

namespace outlook {

using com::ComPtr;

inline std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QV_TESTDATA_DIR) + "/store/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Utf8(BSTR b) {
  std::string s = com::Utf8FromBstr(b);
  SysFreeString(b);
  return s;
}

inline VARIANT Index(long i) { return com::VariantI4(i); }

class ObjectModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetUiThread();
    store::SetProfile({"Test", dir_.path() + "/Mail", dir_.path() + "/contacts.vcf",
                       {dir_.path() + "/Archive"}});
    ASSERT_TRUE(store::OpenProfileStore(&store_).ok());
    ASSERT_EQ(CreateApplication(app_.Put()), S_OK);
    BSTR mapi = com::BstrFromUtf8("MAPI");
    ASSERT_EQ(app_->GetNamespace(mapi, ns_.Put()), S_OK);
    SysFreeString(mapi);
  }
  void TearDown() override {
    store::SetFaultHook(nullptr);
    win::RunPendingUiTasks();
  }

  ComPtr<MAPIFolder> Default(OlDefaultFolders which) {
    ComPtr<MAPIFolder> f;
    EXPECT_EQ(ns_->GetDefaultFolder(which, f.Put()), S_OK);
    return f;
  }
  store::EntryId Put(const std::string& bytes, store::StandardFolder folder = store::StandardFolder::kInbox,
                     std::int64_t received = 0) {
    store::EntryId id;
    store::DeliverOptions o;
    if (received) o.receivedMicros = received;
    EXPECT_TRUE(store_->Deliver(store_->StandardFolderId(folder), bytes, o, &id).ok());
    return id;
  }
  ComPtr<IDispatch> ItemOf(const store::EntryId& id) {
    ComPtr<IDispatch> item;
    BSTR b = com::BstrFromUtf8(store::EntryIdToHex(id));
    EXPECT_EQ(ns_->GetItemFromID(b, com::VariantMissing(), item.Put()), S_OK);
    SysFreeString(b);
    return item;
  }

  store::TestDir dir_;
  std::shared_ptr<store::MessageStore> store_;
  ComPtr<_Application> app_;
  ComPtr<_NameSpace> ns_;
};

}  // namespace outlook
