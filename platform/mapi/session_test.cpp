#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/mapi/mapi.h"
#include "platform/store/compressed_rtf.h"
#include "platform/store/fault.h"
#include "platform/store/mail_parser.h"
#include "platform/store/profile.h"
#include "platform/store/test_dir.h"
#include "platform/win/ui_thread.h"

namespace {

using com::ComPtr;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QV_TESTDATA_DIR) + "/store/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Hex(const std::string& bytes) {
  std::string text(bytes.size() * 2 + 1, '\0');
  HexFromBin(reinterpret_cast<LPBYTE>(const_cast<char*>(bytes.data())), static_cast<int>(bytes.size()),
             text.data());
  text.pop_back();
  return text;
}

std::string Text(LPMAPIPROP object, ULONG tag, HRESULT* result = nullptr) {
  LPSPropValue v = nullptr;
  HRESULT hr = HrGetOneProp(object, tag, &v);
  if (result) *result = hr;
  if (FAILED(hr)) return "";
  std::string out = PROP_TYPE(tag) == PT_BINARY
                        ? std::string(reinterpret_cast<char*>(v->Value.bin.lpb), v->Value.bin.cb)
                        : std::string(v->Value.lpszA);
  MAPIFreeBuffer(v);
  return out;
}

std::string ReadStream(IStream* s) {
  std::string out;
  char buf[2047];
  for (ULONG n = 0; SUCCEEDED(s->Read(buf, sizeof buf, &n)) && n > 0;) out.append(buf, n);
  return out;
}

LONG OnNewMail(LPVOID context, ULONG count, LPNOTIFICATION n) {
  auto* seen = static_cast<std::vector<std::string>*>(context);
  for (ULONG i = 0; i < count; ++i) {
    if (n[i].ulEventType != fnevNewMail) continue;
    seen->emplace_back(reinterpret_cast<char*>(n[i].info.newmail.lpEntryID), n[i].info.newmail.cbEntryID);
  }
  return 0;
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::SetUiThread();
    store::SetProfile({"Work Profile", dir_.path() + "/Mail", dir_.path() + "/contacts.vcf", {}});
    std::ofstream(dir_.path() + "/contacts.vcf") << Fixture("contacts.vcf")
                                                 << "BEGIN:VCARD\nFN:Case\nEMAIL:Mixed@Example.org\nEND:VCARD\n";
    ASSERT_TRUE(store::OpenProfileStore(&store_).ok());
    ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
    ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_EXTENDED | MAPI_FORCE_DOWNLOAD, session_.Put()), S_OK);
  }
  void TearDown() override {
    store::SetFaultHook(nullptr);
    mdb_.Reset();
    if (session_) session_->Logoff(0, 0, 0);
    session_.Reset();
    MAPIUninitialize();
    win::RunPendingUiTasks();
  }

  // The default store, found the way a client finds it.
  void OpenDefaultStore() {
    ComPtr<IMAPITable> table;
    ASSERT_EQ(session_->GetMsgStoresTable(0, table.Put()), S_OK);
    SizedSPropTagArray(2, cols) = {2, {PR_DEFAULT_STORE, PR_ENTRYID}};
    SPropValue yes{};
    yes.ulPropTag = PR_DEFAULT_STORE;
    yes.Value.b = 1;
    SRestriction r{};
    r.rt = RES_PROPERTY;
    r.res.resProperty = {RELOP_EQ, PR_DEFAULT_STORE, &yes};
    LPSRowSet rows = nullptr;
    ASSERT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&cols), &r, nullptr, 0, &rows), S_OK);
    ASSERT_EQ(rows->cRows, 1u);
    ASSERT_EQ(rows->aRow[0].lpProps[1].ulPropTag, PR_ENTRYID);
    SBinary id = rows->aRow[0].lpProps[1].Value.bin;
    HRESULT hr = session_->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr,
                                        MDB_WRITE | MAPI_DEFERRED_ERRORS, mdb_.Put());
    FreeProws(rows);
    ASSERT_EQ(hr, S_OK);
  }

  store::EntryId Put(const std::string& bytes) {
    store::EntryId id;
    EXPECT_TRUE(store_->Deliver(store_->StandardFolderId(store::StandardFolder::kInbox), bytes, {}, &id).ok());
    return id;
  }

  template <class I>
  ComPtr<I> Open(const std::string& id, ULONG flags = MAPI_BEST_ACCESS, HRESULT* result = nullptr) {
    ComPtr<IUnknown> unk;
    ULONG type = 0;
    HRESULT hr = mdb_->OpenEntry(static_cast<ULONG>(id.size()), reinterpret_cast<LPENTRYID>(const_cast<char*>(id.data())),
                                 nullptr, flags, &type, unk.Put());
    if (result) *result = hr;
    return unk.As<I>();
  }

  store::TestDir dir_;
  std::shared_ptr<store::MessageStore> store_;
  ComPtr<IMAPISession> session_;
  ComPtr<IMsgStore> mdb_;
};

TEST_F(SessionTest, LogonNeedsInitialisationAndTheExtendedFlag) {
  ComPtr<IMAPISession> other;
  EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, other.Put()), MAPI_E_UNKNOWN_FLAGS);
  char wrong[] = "Someone Else";
  EXPECT_EQ(MAPILogonEx(0, wrong, nullptr, MAPI_EXTENDED, other.Put()), MAPI_E_LOGON_FAILED);
  MAPIUninitialize();
  EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_EXTENDED, other.Put()), MAPI_E_NOT_INITIALIZED);
  ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
}

TEST_F(SessionTest, StatusTableNamesTheProfile) {
  ComPtr<IMAPITable> table;
  ASSERT_EQ(session_->GetStatusTable(0, table.Put()), S_OK);
  SizedSPropTagArray(2, cols) = {2, {PR_DISPLAY_NAME, PR_RESOURCE_TYPE}};
  ASSERT_EQ(table->SetColumns(reinterpret_cast<LPSPropTagArray>(&cols), 0), S_OK);
  SPropValue sub{};
  sub.ulPropTag = PR_RESOURCE_TYPE;
  sub.Value.l = MAPI_SUBSYSTEM;
  SRestriction r{};
  r.rt = RES_PROPERTY;
  r.res.resProperty = {RELOP_EQ, PR_RESOURCE_TYPE, &sub};
  ASSERT_EQ(table->Restrict(&r, 1), S_OK);
  ASSERT_EQ(table->FindRow(&r, BOOKMARK_BEGINNING, 0), S_OK);
  LPSRowSet rows = nullptr;
  ASSERT_EQ(table->QueryRows(1, 0, &rows), S_OK);
  ASSERT_EQ(rows->cRows, 1u);
  EXPECT_STREQ(rows->aRow[0].lpProps[0].Value.lpszA, "Work Profile");
  FreeProws(rows);
}

TEST_F(SessionTest, MessagePropertiesOfEachFixture) {
  OpenDefaultStore();
  EXPECT_EQ(Text(mdb_.Get(), PR_ENTRYID), store_->storeId());
  struct Case {
    const char* file;
    const char* subject;
    const char* sender;
    const char* email;
    bool headers;
    bool rtf;
  } cases[] = {
      {"plain.eml", "Lunch on Thursday", "Alice Martin", "alice@example.org", true, false},
      {"html_links.eml", "Your exclusive offer inside", "Great Deals", "offers@shop.example", true, true},
      {"non_ascii.eml", "Grüße aus München €", "Jürgen Müller", "juergen@example.de", true, false},
      {"calendar.eml", "Team offsite", "Dana Lee", "dana@example.com", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ComPtr<IMessage> msg = Open<IMessage>(Put(Fixture(c.file)));
    ASSERT_TRUE(msg);
    EXPECT_EQ(Text(msg.Get(), PR_SUBJECT), c.subject);
    EXPECT_EQ(Text(msg.Get(), PR_SENDER_NAME), c.sender);
    EXPECT_EQ(Text(msg.Get(), PR_SENDER_EMAIL_ADDRESS), c.email);
    HRESULT hr;
    std::string headers = Text(msg.Get(), PR_TRANSPORT_MESSAGE_HEADERS, &hr);
    EXPECT_EQ(hr, c.headers ? S_OK : MAPI_E_NOT_FOUND);
    ComPtr<IUnknown> stream;
    hr = msg->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, 0, stream.Put());
    EXPECT_EQ(hr, c.rtf ? S_OK : MAPI_E_NOT_FOUND);
    if (c.rtf) {
      ComPtr<IStream> rtf;
      ASSERT_EQ(WrapCompressedRTFStream(stream.As<IStream>().Get(), 0, rtf.Put()), S_OK);
      EXPECT_NE(ReadStream(rtf.Get()).find("href=\"http://shop.example/unsub\""), std::string::npos);
    }
  }
}

// The compressed RTF body is made only when it is read, and then holds the
// same bytes as ever.
TEST_F(SessionTest, RichTextIsMadeOnlyForItsOwnRead) {
  OpenDefaultStore();
  int rtfMade = 0;
  store::SetFaultHook([&rtfMade](std::string_view op) {
    if (op == "CompressRtf") ++rtfMade;
    return 0;
  });
  const std::string bytes = Fixture("html_links.eml");
  store::MailContent parsed;
  ASSERT_TRUE(store::ParseMail(bytes, &parsed).ok());
  const std::string html = parsed.html;
  ComPtr<IMessage> msg = Open<IMessage>(Put(bytes));
  ASSERT_TRUE(msg);
  for (ULONG tag : {PR_SUBJECT, PR_SENDER_NAME, PR_SENDER_EMAIL_ADDRESS, PR_BODY,
                    PR_TRANSPORT_MESSAGE_HEADERS, PR_MESSAGE_CLASS})
    EXPECT_FALSE(Text(msg.Get(), tag).empty()) << std::hex << tag;
  EXPECT_EQ(rtfMade, 0);

  ComPtr<IUnknown> stream;
  ASSERT_EQ(msg->OpenProperty(PR_RTF_COMPRESSED, &IID_IStream, 0, 0, stream.Put()), S_OK);
  EXPECT_EQ(ReadStream(stream.As<IStream>().Get()), store::rtf::Compress(store::HtmlToRtf(html)));
  EXPECT_EQ(rtfMade, 1);
  // All properties at once hold it too, made once for the mail.
  ULONG count = 0;
  LPSPropValue all = nullptr;
  ASSERT_EQ(msg->GetProps(nullptr, 0, &count, &all), S_OK);
  bool found = false;
  for (ULONG i = 0; i < count; ++i) found = found || all[i].ulPropTag == PR_RTF_COMPRESSED;
  MAPIFreeBuffer(all);
  EXPECT_TRUE(found);
  EXPECT_EQ(Text(msg.Get(), PR_RTF_COMPRESSED), store::rtf::Compress(store::HtmlToRtf(html)));
  EXPECT_EQ(rtfMade, 1);
  store::SetFaultHook(nullptr);
}

TEST_F(SessionTest, LargeBodyComesThroughTheStream) {
  OpenDefaultStore();
  std::string body;
  while (body.size() < 100000) body += "line " + std::to_string(body.size()) + " of a long body\r\n";
  ComPtr<IMessage> msg = Open<IMessage>(Put("Subject: long\r\n\r\n" + body));
  ASSERT_TRUE(msg);
  LPSPropValue v = nullptr;
  EXPECT_EQ(HrGetOneProp(msg.Get(), PR_BODY, &v), MAPI_E_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(v, nullptr);
  ComPtr<IUnknown> unk;
  ASSERT_EQ(msg->OpenProperty(PR_BODY, &IID_IStream, 0, 0, unk.Put()), S_OK);
  EXPECT_EQ(ReadStream(unk.As<IStream>().Get()), body);
}

TEST_F(SessionTest, FolderWalkEndsAtTheRoot) {
  OpenDefaultStore();
  std::string id = Text(Open<IMessage>(Put(Fixture("plain.eml"))).Get(), PR_PARENT_ENTRYID);
  std::vector<std::string> names;
  for (int guard = 0; guard < 10; ++guard) {
    ComPtr<IMAPIFolder> folder = Open<IMAPIFolder>(id);
    ASSERT_TRUE(folder);
    names.push_back(Text(folder.Get(), PR_DISPLAY_NAME));
    std::string parent = Text(folder.Get(), PR_PARENT_ENTRYID);
    if (parent == id) break;  // the root is its own parent
    id = parent;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Inbox", "Top of Personal Folders", ""}));
}

TEST_F(SessionTest, BadAndStaleEntryIds) {
  OpenDefaultStore();
  store::EntryId id = Put(Fixture("plain.eml"));
  store::EntryId moved;
  ASSERT_TRUE(store_->Move(id, store_->StandardFolderId(store::StandardFolder::kDeletedItems), &moved).ok());
  HRESULT hr = S_OK;
  EXPECT_FALSE(Open<IMessage>(id, MAPI_BEST_ACCESS, &hr));
  EXPECT_EQ(hr, MAPI_E_NOT_FOUND);
  EXPECT_TRUE(Open<IMessage>(moved));
  EXPECT_FALSE(Open<IMessage>("garbage", MAPI_BEST_ACCESS, &hr));
  EXPECT_EQ(hr, MAPI_E_INVALID_ENTRYID);
  ComPtr<IMsgStore> none;
  EXPECT_EQ(session_->OpenMsgStore(0, 3, reinterpret_cast<LPENTRYID>(const_cast<char*>("abc")), nullptr, 0x90, none.Put()),
            MAPI_E_NOT_FOUND);
}

TEST_F(SessionTest, AddressBookListsSmtpAddresses) {
  ComPtr<IAddrBook> book;
  ASSERT_EQ(session_->OpenAddressBook(0, nullptr, AB_NO_DIALOG, book.Put()), S_OK);
  ULONG cb = 0;
  LPENTRYID pab = nullptr;
  ASSERT_EQ(book->GetPAB(&cb, &pab), S_OK);
  ComPtr<IUnknown> unk;
  ULONG type = 0;
  ASSERT_EQ(book->OpenEntry(cb, pab, nullptr, MAPI_BEST_ACCESS, &type, unk.Put()), S_OK);
  MAPIFreeBuffer(pab);
  EXPECT_EQ(type, MAPI_ABCONT);
  ComPtr<IABContainer> pabContainer = unk.As<IABContainer>();
  ComPtr<IMAPITable> table;
  ASSERT_EQ(pabContainer->GetContentsTable(0, table.Put()), S_OK);
  SizedSPropTagArray(2, cols) = {2, {PR_ADDRTYPE, PR_EMAIL_ADDRESS}};
  LPSRowSet rows = nullptr;
  ASSERT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
  std::vector<std::string> seen;
  for (ULONG i = 0; i < rows->cRows; ++i) {
    EXPECT_STREQ(rows->aRow[i].lpProps[0].Value.lpszA, "SMTP");
    seen.push_back(rows->aRow[i].lpProps[1].Value.lpszA);
  }
  FreeProws(rows);
  EXPECT_EQ(seen, (std::vector<std::string>{"alice@example.org", "alice.martin@work.example",
                                            "carol@example.com", "juergen@example.de", "Mixed@Example.org"}));
}

TEST_F(SessionTest, AttachmentsAreDeletedAtSave) {
  OpenDefaultStore();
  store::EntryId id = Put(Fixture("attachment.eml"));
  ComPtr<IMessage> msg = Open<IMessage>(id, MAPI_MODIFY | MAPI_BEST_ACCESS);
  ComPtr<IMAPITable> table;
  ASSERT_EQ(msg->GetAttachmentTable(0, table.Put()), S_OK);
  SizedSPropTagArray(1, cols) = {1, {PR_ATTACH_NUM}};
  LPSRowSet rows = nullptr;
  ASSERT_EQ(HrQueryAllRows(table.Get(), reinterpret_cast<LPSPropTagArray>(&cols), nullptr, nullptr, 0, &rows), S_OK);
  ASSERT_EQ(rows->cRows, 2u);
  for (ULONG i = 0; i < rows->cRows; ++i)
    EXPECT_EQ(msg->DeleteAttach(rows->aRow[i].lpProps[0].Value.ul, 0, nullptr, 0), S_OK);
  FreeProws(rows);
  EXPECT_EQ(msg->DeleteAttach(0, 0, nullptr, 0), MAPI_E_NOT_FOUND);  // already gone
  ASSERT_EQ(msg->SaveChanges(MAPI_DEFERRED_ERRORS), S_OK);
  std::shared_ptr<const store::Item> item;
  ASSERT_TRUE(store_->ReadItem(id, &item).ok());  // same EntryID
  EXPECT_TRUE(item->content.attachments.empty());
  EXPECT_NE(item->content.body.find("Please find the report attached."), std::string::npos);
}

TEST_F(SessionTest, NewMailNotificationOnTheUiThread) {
  OpenDefaultStore();
  std::vector<std::string> seen;
  ComPtr<IMAPIAdviseSink> sink;
  ASSERT_EQ(HrAllocAdviseSink(OnNewMail, &seen, sink.Put()), S_OK);
  ULONG connection = 0;
  ASSERT_EQ(mdb_->Advise(0, nullptr, fnevNewMail, sink.Get(), &connection), S_OK);
  EXPECT_NE(connection, 0u);
  store::EntryId delivered = Put(Fixture("plain.eml"));
  std::string inbox = store_->root() + "/Inbox";
  std::ofstream(inbox + "/tmp/1772600000.M5P1.mda") << Fixture("html_links.eml");
  ASSERT_EQ(std::rename((inbox + "/tmp/1772600000.M5P1.mda").c_str(),
                        (inbox + "/new/1772600000.M5P1.mda").c_str()),
            0);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen.size() < 2 && std::chrono::steady_clock::now() < end) {
    win::RunPendingUiTasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], delivered);
  // The notified EntryID opens the mail.
  ComPtr<IMessage> msg = Open<IMessage>(seen[1]);
  ASSERT_TRUE(msg);
  EXPECT_EQ(Text(msg.Get(), PR_SUBJECT), "Your exclusive offer inside");
  EXPECT_EQ(Hex(seen[1]).find_first_not_of("0123456789ABCDEF"), std::string::npos);

  ASSERT_EQ(mdb_->Unadvise(connection), S_OK);
  EXPECT_EQ(mdb_->Unadvise(connection), MAPI_E_NOT_FOUND);
  Put(Fixture("plain.eml"));
  win::RunPendingUiTasks();
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SessionTest, DisplayGoesToTheFormHandler) {
  OpenDefaultStore();
  mapi::ClearShownForms();
  store::EntryId id = Put(Fixture("plain.eml"));
  ComPtr<IMessage> msg = Open<IMessage>(id, MAPI_MODIFY | MAPI_BEST_ACCESS);
  ULONG token = 0;
  ASSERT_EQ(session_->PrepareForm(nullptr, msg.Get(), &token), S_OK);
  char cls[] = "IPM.Note.MyMessage";
  ASSERT_EQ(session_->ShowForm(0, mdb_.Get(), nullptr, nullptr, token, nullptr, MAPI_NEW_MESSAGE, 0,
                               MSGFLAG_READ, MAPI_ACCESS_MODIFY | MAPI_ACCESS_DELETE, cls),
            S_OK);
  std::vector<mapi::FormRequest> shown = mapi::ShownForms();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].entryId, id);
  EXPECT_EQ(shown[0].storeId, store_->storeId());
  EXPECT_EQ(shown[0].messageClass, "IPM.Note.MyMessage");
}

TEST_F(SessionTest, InjectedFaultsFailTheCalls) {
  OpenDefaultStore();
  store::EntryId id = Put(Fixture("plain.eml"));
  ComPtr<IMessage> msg = Open<IMessage>(id);
  const struct {
    const char* call;
    HRESULT code;
  } cases[] = {{"OpenEntry", MAPI_E_NO_ACCESS}, {"GetProps", MAPI_E_CALL_FAILED},
               {"OpenProperty", MAPI_E_NOT_ENOUGH_MEMORY}, {"MAPILogonEx", MAPI_E_LOGON_FAILED},
               {"GetStatusTable", MAPI_E_NOT_ENOUGH_RESOURCES}, {"Advise", MAPI_E_NO_SUPPORT},
               {"MAPIAllocateBuffer", MAPI_E_NOT_ENOUGH_MEMORY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    std::string failing = c.call;
    HRESULT code = c.code;
    store::SetFaultHook([failing, code](std::string_view op) { return op == failing ? code : 0; });
    HRESULT hr = S_OK;
    if (failing == "OpenEntry") {
      Open<IMessage>(id, MAPI_BEST_ACCESS, &hr);
    } else if (failing == "GetProps" || failing == "MAPIAllocateBuffer") {
      Text(msg.Get(), PR_SUBJECT, &hr);
    } else if (failing == "OpenProperty") {
      ComPtr<IUnknown> unk;
      hr = msg->OpenProperty(PR_BODY, &IID_IStream, 0, 0, unk.Put());
    } else if (failing == "MAPILogonEx") {
      ComPtr<IMAPISession> s;
      hr = MAPILogonEx(0, nullptr, nullptr, MAPI_EXTENDED, s.Put());
    } else if (failing == "GetStatusTable") {
      ComPtr<IMAPITable> t;
      hr = session_->GetStatusTable(0, t.Put());
    } else if (failing == "Advise") {
      ComPtr<IMAPIAdviseSink> sink;
      ASSERT_EQ(HrAllocAdviseSink(OnNewMail, nullptr, sink.Put()), S_OK);
      ULONG conn = 0;
      hr = mdb_->Advise(0, nullptr, fnevNewMail, sink.Get(), &conn);
    }
    EXPECT_EQ(hr, code);
  }
  store::SetFaultHook(nullptr);
  EXPECT_EQ(Text(msg.Get(), PR_SUBJECT), "Lunch on Thursday");
}

}  // namespace
