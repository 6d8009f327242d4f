// The MAPI view and the object model see one store: the identifiers and
// paths one gives lead to the same mail and folder in the other.
#include <chrono>
#include <thread>

#include "platform/mapi/mapi.h"
#include "platform/outlook/test_support.h"
#include "platform/win/wide.h"

namespace outlook {
namespace {

struct Notified {
  std::vector<std::string> hexIds;
};

LONG OnNewMail(LPVOID context, ULONG count, LPNOTIFICATION n) {
  auto* seen = static_cast<Notified*>(context);
  if (count < 1 || n[0].ulEventType != fnevNewMail) return 0;
  std::string hex(n[0].info.newmail.cbEntryID * 2 + 1, '\0');
  HexFromBin(reinterpret_cast<LPBYTE>(n[0].info.newmail.lpEntryID),
             static_cast<int>(n[0].info.newmail.cbEntryID), hex.data());
  hex.pop_back();
  seen->hexIds.push_back(hex);
  return 0;
}

std::string TextProp(LPMAPIPROP object, ULONG tag) {
  LPSPropValue v = nullptr;
  if (FAILED(HrGetOneProp(object, tag, &v))) return "";
  std::string out = PROP_TYPE(tag) == PT_BINARY
                        ? std::string(reinterpret_cast<char*>(v->Value.bin.lpb), v->Value.bin.cb)
                        : std::string(v->Value.lpszA);
  MAPIFreeBuffer(v);
  return out;
}

TEST_F(ObjectModelTest, NotifiedMailIsFoundThroughTheObjectModel) {
  ASSERT_EQ(MAPIInitialize(nullptr), S_OK);
  ComPtr<IMAPISession> session;
  ASSERT_EQ(MAPILogonEx(0, nullptr, nullptr, MAPI_EXTENDED | MAPI_FORCE_DOWNLOAD, session.Put()), S_OK);
  std::string storeId = store_->storeId();
  ComPtr<IMsgStore> mdb;
  ASSERT_EQ(session->OpenMsgStore(0, static_cast<ULONG>(storeId.size()),
                                  reinterpret_cast<LPENTRYID>(storeId.data()), nullptr,
                                  MDB_WRITE | MAPI_DEFERRED_ERRORS, mdb.Put()),
            S_OK);
  std::string storeBytes = TextProp(mdb.Get(), PR_ENTRYID);
  std::string storeHex(storeBytes.size() * 2 + 1, '\0');
  HexFromBin(reinterpret_cast<LPBYTE>(storeBytes.data()), static_cast<int>(storeBytes.size()), storeHex.data());
  storeHex.pop_back();

  Notified seen;
  ComPtr<IMAPIAdviseSink> sink;
  ASSERT_EQ(HrAllocAdviseSink(OnNewMail, &seen, sink.Put()), S_OK);
  ULONG connection = 0;
  ASSERT_EQ(mdb->Advise(0, nullptr, fnevNewMail, sink.Get(), &connection), S_OK);
  std::ofstream(store_->root() + "/Inbox/new/1772700000.M1P1.mx") << Fixture("plain.eml");
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (seen.hexIds.empty() && std::chrono::steady_clock::now() < end) {
    win::RunPendingUiTasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(seen.hexIds.size(), 1u);

  BSTR entry = com::BstrFromUtf8(seen.hexIds[0]);
  VARIANT storeArg = com::VariantBstr(win::Utf8ToUtf16(storeHex));
  ComPtr<IDispatch> item;
  ASSERT_EQ(ns_->GetItemFromID(entry, storeArg, item.Put()), S_OK);
  SysFreeString(entry);
  VariantClear(&storeArg);
  ComPtr<_MailItem> mail = item.As<_MailItem>();
  ASSERT_TRUE(mail);
  BSTR b = nullptr;
  mail->get_EntryID(&b);
  EXPECT_EQ(Utf8(b), seen.hexIds[0]);
  ComPtr<MAPIFolder> inbox = Default(olFolderInbox);
  inbox->get_StoreID(&b);
  EXPECT_EQ(Utf8(b), storeHex);

  // The MAPI folder walk gives the object model's FolderPath without "\\".
  std::string id = TextProp(mdb.Get(), PR_IPM_SUBTREE_ENTRYID);
  ComPtr<IUnknown> unk;
  ULONG type = 0;
  std::string mailBytes;
  for (std::size_t i = 0; i < seen.hexIds[0].size(); i += 2)
    mailBytes.push_back(static_cast<char>(std::stoi(seen.hexIds[0].substr(i, 2), nullptr, 16)));
  ASSERT_EQ(mdb->OpenEntry(static_cast<ULONG>(mailBytes.size()), reinterpret_cast<LPENTRYID>(mailBytes.data()),
                           nullptr, MAPI_BEST_ACCESS, &type, unk.Put()),
            S_OK);
  std::string folderId = TextProp(unk.As<IMessage>().Get(), PR_PARENT_ENTRYID);
  std::string path;
  for (int guard = 0; guard < 10; ++guard) {
    ComPtr<IUnknown> f;
    ASSERT_EQ(mdb->OpenEntry(static_cast<ULONG>(folderId.size()), reinterpret_cast<LPENTRYID>(folderId.data()),
                             nullptr, MAPI_BEST_ACCESS, &type, f.Put()),
              S_OK);
    std::string name = TextProp(f.As<IMAPIFolder>().Get(), PR_DISPLAY_NAME);
    if (name.empty()) break;
    if (name.rfind("Top of ", 0) == 0) {
      path = name.substr(7) + path;
      break;
    }
    path = "\\" + name + path;
    folderId = TextProp(f.As<IMAPIFolder>().Get(), PR_PARENT_ENTRYID);
  }
  inbox->get_FolderPath(&b);
  EXPECT_EQ(Utf8(b).substr(2), path);

  ASSERT_EQ(mdb->Unadvise(connection), S_OK);
  mdb.Reset();
  session->Logoff(0, 0, 0);
  session.Reset();
  MAPIUninitialize();
}

}  // namespace
}  // namespace outlook
