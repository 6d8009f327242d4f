// A mail profile for tests: a fresh maildir store with fixture mails, the
// calling thread marked as the user-interface thread, and the error log
// captured.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mail/error_log.h"
#include "platform/mapi/mapi.h"
#include "platform/store/entry_id.h"
#include "platform/store/fault.h"
#include "platform/store/message_store.h"
#include "platform/store/profile.h"
#include "platform/store/test_dir.h"
#include "platform/win/message_box.h"
#include "platform/win/ui_thread.h"

namespace mail_test {

// The object model's text form of an identifier's bytes.
inline std::string Hex(const std::string& bytes) { return store::EntryIdToHex(bytes); }

inline std::string ReadFixture(const std::string& name) {
  std::ifstream in(std::string(QV_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline LONG IgnoreNewMail(LPVOID, ULONG, LPNOTIFICATION) { return 0; }

class MailProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetUiThread();
    store::Profile profile;
    profile.name = "Test Profile";
    profile.storeDir = dir_.path() + "/Mail";
    profile.addressBookPath = std::string(QV_TESTDATA_DIR) + "/store/contacts.vcf";
    store::SetProfile(profile);
    ASSERT_TRUE(store::OpenProfileStore(&store_).ok());
    storeId = Hex(store_->storeId());
    mail::SetErrorObserver([this](const std::string& line) { errors.push_back(line); });
    win::ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    store::SetFaultHook(nullptr);
    mail::SetErrorObserver(nullptr);
    win::ClearRecordedMessageBoxes();
  }

  // Delivers a fixture into a standard folder; gives its EntryID text.
  std::string Deliver(const std::string& fixture,
                      store::StandardFolder folder = store::StandardFolder::kInbox,
                      std::int64_t receivedMicros = 1772525667000000) {
    return DeliverBytes(ReadFixture(fixture), folder, receivedMicros);
  }
  std::string DeliverBytes(const std::string& bytes,
                           store::StandardFolder folder = store::StandardFolder::kInbox,
                           std::int64_t receivedMicros = 1772525667000000) {
    store::DeliverOptions options;
    options.receivedMicros = receivedMicros;
    store::EntryId id;
    EXPECT_TRUE(store_->Deliver(store_->StandardFolderId(folder), bytes, options, &id).ok());
    return Hex(id);
  }
  store::MailContent Content(const std::string& entryIdHex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < entryIdHex.size(); i += 2) {
      bytes += static_cast<char>(std::stoi(entryIdHex.substr(i, 2), nullptr, 16));
    }
    std::shared_ptr<const store::Item> item;
    EXPECT_TRUE(store_->ReadItem(bytes, &item).ok());
    return item ? item->content : store::MailContent();
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : errors) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

  store::TestDir dir_;
  std::shared_ptr<store::MessageStore> store_;
  std::string storeId;
  std::vector<std::string> errors;
};

}  // namespace mail_test
