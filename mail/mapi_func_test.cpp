#include "mail/mapi_func.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mail/links.h"
#include "mail/mapi_test_support.h"

namespace {

using mail_test::Hex;

class TMAPIFuncTest : public mail_test::MailProfileTest {
 protected:
  void SetUp() override {
    MailProfileTest::SetUp();
    SetNewMailAdviseCallback(&mail_test::IgnoreNewMail);
  }
};

TEST_F(TMAPIFuncTest, FirstSessionReadsProfileAndHoldsTheFlag) {
  g_ProfileName.clear();
  {
    TMAPIFunc first;
    EXPECT_EQ(g_MapiSessionCount, 1);
    EXPECT_EQ(g_ProfileName, "Test Profile");
    {
      TMAPIFunc second;
      EXPECT_FALSE(second.Logon());  // the flag is taken
      EXPECT_EQ(g_MapiSessionCount, 1);
    }
    EXPECT_EQ(g_MapiSessionCount, 1);  // the second session's end leaves it
  }
  EXPECT_EQ(g_MapiSessionCount, 0);
  TMAPIFunc next;
  EXPECT_EQ(g_MapiSessionCount, 1);
}

TEST_F(TMAPIFuncTest, WorkerThreadSessionNeverTakesTheFlag) {
  bool took = true;
  std::thread worker([&] {
    TMAPIFunc session;
    took = g_MapiSessionCount != 0;
  });
  worker.join();
  EXPECT_FALSE(took);
  TMAPIFunc ui;
  EXPECT_EQ(g_MapiSessionCount, 1);
}

TEST_F(TMAPIFuncTest, ReadsTheFivePropertiesOfAMail) {
  std::string id = Deliver("store/plain.eml");
  store::MailContent expected = Content(id);
  TMAPIFunc session;
  std::string text;
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, "Lunch on Thursday");
  session.GetSenderName(id, storeId, text);
  EXPECT_EQ(text, "Alice Martin");
  session.GetSenderEmail(id, storeId, text);
  EXPECT_EQ(text, "alice@example.org");
  session.GetBody(id, storeId, text);
  EXPECT_EQ(text, expected.body);
  EXPECT_NE(text.find("lunch on Thursday"), std::string::npos);
  session.GetTransportHeaders(id, storeId, text);
  EXPECT_EQ(text, expected.transportHeaders);
  EXPECT_EQ(text.rfind("Return-Path:", 0), 0u);
  session.GetRTFBody(id, storeId, text);
  EXPECT_EQ(text, "");  // plain mail: no rich-text body, nothing logged
  EXPECT_TRUE(errors.empty());
}

TEST_F(TMAPIFuncTest, NonAsciiSenderAndSubjectArriveAsEightBitText) {
  std::string id = Deliver("store/non_ascii.eml");
  store::MailContent expected = Content(id);
  TMAPIFunc session;
  std::string text;
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, expected.subject);
  session.GetSenderName(id, storeId, text);
  EXPECT_EQ(text, expected.senderName);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TMAPIFuncTest, RichTextBodyGivesTheLinks) {
  std::string id = Deliver("store/html_links.eml");
  TMAPIFunc session;
  std::string rtf;
  session.GetRTFBody(id, storeId, rtf);
  ASSERT_FALSE(rtf.empty());
  EXPECT_EQ(ExtractLinks(rtf),
            "<href=\"http://shop.example/deal?id=42\"><src='http://cdn.shop.example/banner.png'>"
            "<href=\"http://shop.example/unsub\">");
}

TEST_F(TMAPIFuncTest, LongPropertiesComeWholeThroughTheStream) {
  std::string body;
  for (int i = 0; i < 9000; ++i) body += "line " + std::to_string(i) + "\r\n";
  std::string mail =
      "Received: from a by b; Tue, 03 Mar 2026 09:15:27 +0100\r\nFrom: A <a@x.org>\r\n"
      "Subject: long\r\nContent-Type: text/plain\r\n\r\n" + body;
  std::string id = DeliverBytes(mail);
  store::MailContent expected = Content(id);
  ASSERT_GT(expected.body.size(), kMaxInlinePropertySize);
  TMAPIFunc session;
  std::string text;
  session.GetBody(id, storeId, text);
  EXPECT_EQ(text.size(), expected.body.size());
  EXPECT_EQ(text, expected.body);
}

TEST_F(TMAPIFuncTest, InvalidIdentifierTextsAreRejectedWithTheirBox) {
  std::string id = Deliver("store/plain.eml");
  TMAPIFunc session;
  std::string text = "previous mail";
  session.GetSubject("ABC", storeId, text);  // odd length
  EXPECT_EQ(text, "");
  session.GetSubject("ABC", storeId, text);
  session.GetSubject("ZZ", storeId, text);
  std::vector<win::MessageBoxRequest> boxes = win::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 3u);  // a failed text is not cached
  EXPECT_EQ(boxes[0].text, "ABC");
  EXPECT_EQ(boxes[0].caption, "Invalid EntryID");
  EXPECT_EQ(boxes[2].text, "ZZ");

  win::ClearRecordedMessageBoxes();
  text = "previous mail";
  session.GetSubject("", storeId, text);  // empty: no box
  EXPECT_EQ(text, "");
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());

  session.GetSubject(id, "0G", text);
  boxes = win::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Invalid Message Store ID");
  EXPECT_EQ(text, "");

  // The session still works after all this.
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, "Lunch on Thursday");
}

TEST_F(TMAPIFuncTest, FailedReadNeverReturnsThePreviousMailsText) {
  std::string id = Deliver("store/plain.eml");
  TMAPIFunc session;
  std::string text;
  session.GetSubject(id, storeId, text);
  ASSERT_EQ(text, "Lunch on Thursday");
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "OpenEntry" ? static_cast<std::int32_t>(MAPI_E_CALL_FAILED) : 0;
  });
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(Logged("MAPI - ReadMsgText - OpenEntry"));
}

TEST_F(TMAPIFuncTest, MovedMailIsNoLongerFoundByItsOldEntryID) {
  std::string id = Deliver("store/plain.eml");
  std::string bytes;
  for (std::size_t i = 0; i < id.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(id.substr(i, 2), nullptr, 16));
  }
  store::EntryId moved;
  ASSERT_TRUE(store_->Move(bytes, store_->StandardFolderId(store::StandardFolder::kDeletedItems),
                           &moved).ok());
  EXPECT_NE(Hex(moved), id);
  TMAPIFunc session;
  std::string text;
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, "");
  EXPECT_TRUE(Logged("MAPI - ReadMsgText - OpenEntry"));
  session.GetSubject(Hex(moved), storeId, text);
  EXPECT_EQ(text, "Lunch on Thursday");
}

TEST_F(TMAPIFuncTest, FolderEntryIDAndPath) {
  std::string id = Deliver("store/plain.eml");
  TMAPIFunc session;
  std::string folder;
  session.GetFolderEntryID(id, storeId, folder);
  EXPECT_EQ(folder, Hex(store_->StandardFolderId(store::StandardFolder::kInbox)));
  std::string path;
  session.GetFolderPath(folder, storeId, path);
  EXPECT_EQ(path, "Personal Folders\\Inbox");
  session.GetFolderPath(Hex(store_->topFolderId()), storeId, path);
  EXPECT_EQ(path, "Personal Folders");
  session.GetFolderPath("XYZ", storeId, path);
  EXPECT_EQ(path, "");
  ASSERT_EQ(win::RecordedMessageBoxes().size(), 1u);
  EXPECT_EQ(win::RecordedMessageBoxes()[0].caption, "Invalid FolderID");
}

TEST_F(TMAPIFuncTest, AddressBookTestIsExactAndCaseSensitive) {
  TMAPIFunc session;
  EXPECT_TRUE(session.IsAddressBookContact("alice@example.org"));
  EXPECT_TRUE(session.IsAddressBookContact("carol@example.com"));
  EXPECT_FALSE(session.IsAddressBookContact("Alice@example.org"));
  EXPECT_FALSE(session.IsAddressBookContact("nobody@example.org"));
  EXPECT_FALSE(session.IsAddressBookContact(""));
}

TEST_F(TMAPIFuncTest, DeleteAttachmentsKeepsTheMail) {
  std::string id = Deliver("store/attachment.eml");
  ASSERT_FALSE(Content(id).attachments.empty());
  TMAPIFunc session;
  session.DeleteAttachments(id, storeId);
  EXPECT_TRUE(Content(id).attachments.empty());
  std::string text;
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, Content(id).subject);
  EXPECT_TRUE(errors.empty());
}

TEST_F(TMAPIFuncTest, DisplayMailMessageShowsTheForm) {
  std::string id = Deliver("store/plain.eml");
  mapi::ClearShownForms();
  TMAPIFunc session;
  session.DisplayMailMessage(storeId, id);
  std::vector<mapi::FormRequest> forms = mapi::ShownForms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(Hex(forms[0].entryId), id);
  EXPECT_EQ(forms[0].messageClass, "IPM.Note.MyMessage");
}

TEST_F(TMAPIFuncTest, FailedLogonIsLoggedAndRetriedByTheNextRead) {
  std::string id = Deliver("store/plain.eml");
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "MAPILogonEx" ? static_cast<std::int32_t>(MAPI_E_LOGON_FAILED) : 0;
  });
  TMAPIFunc session;
  EXPECT_TRUE(Logged("MAPI - Logon"));
  EXPECT_EQ(g_MapiSessionCount, 0);
  store::SetFaultHook(nullptr);
  std::string text;
  session.GetSubject(id, storeId, text);  // logs on again and takes the flag
  EXPECT_EQ(text, "Lunch on Thursday");
  EXPECT_EQ(g_MapiSessionCount, 1);
}

TEST_F(TMAPIFuncTest, OneStoreIsOpenedOnceAndAFailedOpenIsRetried) {
  std::string id = Deliver("store/plain.eml");
  TMAPIFunc session;
  std::atomic<int> opens{0};
  std::atomic<bool> failOpen{true};
  store::SetFaultHook([&](std::string_view op) -> std::int32_t {
    if (op != "OpenMsgStore") return 0;
    ++opens;
    return failOpen.load() ? static_cast<std::int32_t>(MAPI_E_NOT_FOUND) : 0;
  });
  std::string text = "previous";
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(opens.load(), 1);
  EXPECT_TRUE(Logged("MAPI - Get Message Store Pointer - Open Message Store"));
  failOpen = false;
  session.GetSubject(id, storeId, text);  // the same StoreID: opened again
  EXPECT_EQ(text, "Lunch on Thursday");
  EXPECT_EQ(opens.load(), 2);
  session.GetSenderName(id, storeId, text);
  session.GetSubject(id, storeId, text);
  EXPECT_EQ(text, "Lunch on Thursday");
  EXPECT_EQ(opens.load(), 2);  // kept open for the same StoreID
  store::SetFaultHook(nullptr);
}

TEST_F(TMAPIFuncTest, FailedRegistrationLeavesTheFlagFree) {
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Advise" ? static_cast<std::int32_t>(MAPI_E_NO_SUPPORT) : 0;
  });
  TMAPIFunc session;
  EXPECT_EQ(g_MapiSessionCount, 0);
  EXPECT_TRUE(Logged("MAPI - SinkNewMailEvent - Advise"));
}

TEST_F(TMAPIFuncTest, FailedPropertyCallsGiveEmptyResults) {
  std::string id = Deliver("store/plain.eml");
  TMAPIFunc session;
  ASSERT_EQ(g_MapiSessionCount, 1);
  std::string folder = "previous";
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "GetProps" ? static_cast<std::int32_t>(MAPI_E_CALL_FAILED) : 0;
  });
  session.GetFolderEntryID(id, storeId, folder);
  EXPECT_EQ(folder, "");
  EXPECT_TRUE(Logged("MAPI - GetFolderEntryID - Get Property"));
  std::string path = "previous";
  session.GetFolderPath(Hex(store_->StandardFolderId(store::StandardFolder::kInbox)), storeId,
                        path);
  EXPECT_EQ(path, "");
  std::string subject = "previous";
  session.GetSubject(id, storeId, subject);
  EXPECT_EQ(subject, "");
  store::SetFaultHook(nullptr);
}

TEST_F(TMAPIFuncTest, FailedStorePropertyLeavesTheFlagFree) {
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "GetProps" ? static_cast<std::int32_t>(MAPI_E_CALL_FAILED) : 0;
  });
  TMAPIFunc session;
  store::SetFaultHook(nullptr);
  EXPECT_EQ(g_MapiSessionCount, 0);
  EXPECT_TRUE(Logged("GetUserProfile") || Logged("MAPI - SinkNewMailEvent - Get Property"));
}

TEST(MapiErrorText, TableAndDefault) {
  EXPECT_STREQ(TMAPIFunc::MapiErrorText(MakeHresult(0x8004010Fu)),
               "The message store indicated by EntryID does not exist.");
  EXPECT_STREQ(TMAPIFunc::MapiErrorText(MakeHresult(0x80040119u)), "MAPI extended error.");
  EXPECT_STREQ(TMAPIFunc::MapiErrorText(MakeHresult(0x12345678u)),
               "Error come from the OLE function CoInitialize.");
  std::vector<std::string> lines;
  mail::SetErrorObserver([&](const std::string& line) { lines.push_back(line); });
  TMAPIFunc::LogMapiError(MakeHresult(0x80070057u), "MAPI - Logon");
  mail::SetErrorObserver(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Caller passed invalid parameter\tMAPI - Logon");
}

}  // namespace
