#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "platform/com/bstr.h"
#include "platform/com/connection_point.h"
#include "platform/outlook/test_support.h"

namespace outlook {
namespace {

constexpr std::int64_t kDay = 86400LL * 1000000;
constexpr std::int64_t kT0 = 1772525727LL * 1000000;  // 2026-03-03 08:15:27 UTC

class ItemsTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ObjectModelTest::SetUp();
  }
};

TEST_F(ItemsTest, MailItemProperties) {
  store::EntryId id = Put(Fixture("non_ascii.eml"), store::StandardFolder::kInbox, kT0 + 250000);
  ComPtr<_MailItem> mail = ItemOf(id).As<_MailItem>();
  ASSERT_TRUE(mail);
  BSTR b = nullptr;
  ASSERT_EQ(mail->get_EntryID(&b), S_OK);
  EXPECT_EQ(Utf8(b), store::EntryIdToHex(id));
  mail->get_Subject(&b);
  EXPECT_EQ(Utf8(b), "Grüße aus München €");
  mail->get_SenderName(&b);
  EXPECT_EQ(Utf8(b), "Jürgen Müller");
  DATE received = 0;
  ASSERT_EQ(mail->get_ReceivedTime(&received), S_OK);
  EXPECT_NEAR(received, 25569.0 + static_cast<double>(kT0 + 250000) / kDay, 1e-9);
  DATE created = 0;
  ASSERT_EQ(mail->get_CreationTime(&created), S_OK);
  EXPECT_GT(created, 40000.0);
  LONG size = 0;
  mail->get_Size(&size);
  EXPECT_EQ(size, static_cast<LONG>(Fixture("non_ascii.eml").size()));
  OlObjectClass cls;
  mail->get_Class(&cls);
  EXPECT_EQ(cls, olMail);
  VARIANT_BOOL unread = VARIANT_FALSE;
  mail->get_UnRead(&unread);
  EXPECT_EQ(unread, VARIANT_TRUE);
  ASSERT_EQ(mail->put_UnRead(VARIANT_FALSE), S_OK);
  mail->get_UnRead(&unread);
  EXPECT_EQ(unread, VARIANT_FALSE);
  EXPECT_EQ(mail->Save(), S_OK);
}

TEST_F(ItemsTest, OtherItemsRefuseTheMailInterface) {
  const struct {
    std::string bytes;
    OlObjectClass cls;
  } cases[] = {
      {Fixture("calendar.eml"), olAppointment},
      {Fixture("delivery_report.eml"), olReport},
      {"Subject: Sync\nMIME-Version: 1.0\nContent-Type: text/calendar; method=REQUEST\n\n"
       "BEGIN:VCALENDAR\nMETHOD:REQUEST\nEND:VCALENDAR\n",
       olMeetingRequest},
  };
  for (const auto& c : cases) {
    ComPtr<IDispatch> item = ItemOf(Put(c.bytes));
    ASSERT_TRUE(item);
    EXPECT_FALSE(item.As<_MailItem>());
    ComPtr<OutlookItem> any = item.As<OutlookItem>();
    ASSERT_TRUE(any);
    OlObjectClass cls;
    ASSERT_EQ(any->get_Class(&cls), S_OK);
    EXPECT_EQ(cls, c.cls);
  }
}

// A file the store cannot parse stays in the folder's list, so a walk meets
// it; it answers its EntryID only and is no mail item.
TEST_F(ItemsTest, UnreadableFilesAreListedButAnswerOnlyTheirEntryId) {
  Put("Subject: one\n\nx\n");
  const store::EntryId empty = Put("");
  const store::EntryId garbage = Put(std::string("\x01\x02\xff\xfe\0\0garbage", 12));
  ComPtr<_Items> items;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(items.Put()), S_OK);
  int walked = 0, unreadable = 0;
  ComPtr<IDispatch> it;
  for (items->GetFirst(it.Put()); it; items->GetNext(it.Put())) {
    ++walked;
    if (it.As<_MailItem>()) continue;
    ComPtr<OutlookItem> any = it.As<OutlookItem>();
    ASSERT_TRUE(any);
    OlObjectClass cls{};
    EXPECT_TRUE(FAILED(any->get_Class(&cls)));
    DATE received = 0;
    EXPECT_TRUE(FAILED(any->get_ReceivedTime(&received)));
    BSTR b = nullptr;
    ASSERT_EQ(any->get_EntryID(&b), S_OK);
    const std::string id = Utf8(b);
    EXPECT_TRUE(id == store::EntryIdToHex(empty) || id == store::EntryIdToHex(garbage)) << id;
    ++unreadable;
  }
  EXPECT_EQ(walked, 3);
  EXPECT_EQ(unreadable, 2);
  ComPtr<IDispatch> byId = ItemOf(empty);
  ASSERT_TRUE(byId);
  EXPECT_FALSE(byId.As<_MailItem>());
}

TEST_F(ItemsTest, SortedItemsRunByReceivedTime) {
  const std::int64_t order[] = {3, 1, 4, 2, 0};
  for (std::int64_t k : order) Put("Subject: m" + std::to_string(k) + "\n\nx\n", store::StandardFolder::kInbox, kT0 + k * kDay);
  ComPtr<_Items> items;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(items.Put()), S_OK);
  BSTR key = com::BstrFromUtf8("[Received]");
  ASSERT_EQ(items->Sort(key, com::VariantMissing()), S_OK);
  SysFreeString(key);
  LONG count = 0;
  ASSERT_EQ(items->get_Count(&count), S_OK);
  ASSERT_EQ(count, 5);
  for (LONG i = 1; i <= count; ++i) {
    ComPtr<IDispatch> item;
    ASSERT_EQ(items->Item(Index(i), item.Put()), S_OK);
    BSTR s = nullptr;
    item.As<_MailItem>()->get_Subject(&s);
    EXPECT_EQ(Utf8(s), std::string("m").append(std::to_string(i - 1)));
  }
  ComPtr<IDispatch> none;
  EXPECT_EQ(items->Item(Index(0), none.Put()), DISP_E_BADINDEX);
  EXPECT_EQ(items->Item(Index(6), none.Put()), DISP_E_BADINDEX);
  int walked = 0;
  ComPtr<IDispatch> it;
  for (items->GetFirst(it.Put()); it; items->GetNext(it.Put())) ++walked;
  EXPECT_EQ(walked, 5);
  BSTR bad = com::BstrFromUtf8("[Nonsense]");
  EXPECT_EQ(items->Sort(bad, com::VariantMissing()), E_INVALIDARG);
  SysFreeString(bad);
}

// Mails another program filed under names without a delivery time: walking
// them reads each once, and sorting still goes by their headers.
TEST_F(ItemsTest, MailsNamedWithoutATimeAreReadOnceAndSortByTheirHeaders) {
  const std::string cur = dir_.path() + "/Mail/Inbox/cur/";
  const int days[] = {4, 2, 5, 1, 3};
  for (int day : days) {
    std::ofstream out(cur + "z" + std::to_string(6 - day) + ".eml:2,S", std::ios::binary);
    out << "Date: " << day << " Mar 2026 10:00:00 +0000\nSubject: m" << day << "\n\nx\n";
  }
  int reads = 0;
  store::SetFaultHook([&reads](std::string_view op) {
    reads += op == "ReadItem";
    return 0;
  });
  ComPtr<_Items> items;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(items.Put()), S_OK);
  int walked = 0;
  ComPtr<IDispatch> it;
  for (items->GetFirst(it.Put()); it; items->GetNext(it.Put())) ++walked;
  EXPECT_EQ(walked, 5);
  EXPECT_EQ(reads, 5);  // one per item made
  BSTR key = com::BstrFromUtf8("[Received]");
  ASSERT_EQ(items->Sort(key, com::VariantMissing()), S_OK);
  SysFreeString(key);
  for (LONG i = 1; i <= 5; ++i) {
    ComPtr<IDispatch> item;
    ASSERT_EQ(items->Item(Index(i), item.Put()), S_OK);
    BSTR s = nullptr;
    item.As<_MailItem>()->get_Subject(&s);
    std::string want = "m";  // appended, not "m" + ..., which GCC 12 -O3 warns about falsely
    want += std::to_string(i);
    EXPECT_EQ(Utf8(s), want);
  }
}

TEST_F(ItemsTest, RemoveByIndexKeepsTheRest) {
  for (int k = 0; k < 10; ++k) Put("Subject: m" + std::to_string(k) + "\n\nx\n", store::StandardFolder::kInbox, kT0 + k);
  ComPtr<_Items> items;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(items.Put()), S_OK);
  LONG count = 0;
  items->get_Count(&count);
  // Remove Count - 1 down to half + 1, each by its index at that moment.
  for (LONG i = count - 1; i > count / 2; --i) ASSERT_EQ(items->Remove(i), S_OK);
  std::vector<std::string> left;
  ComPtr<IDispatch> it;
  for (items->GetFirst(it.Put()); it; items->GetNext(it.Put())) {
    BSTR s = nullptr;
    it.As<_MailItem>()->get_Subject(&s);
    left.push_back(Utf8(s));
  }
  EXPECT_EQ(left, (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4", "m9"}));
  std::size_t inStore = 0;
  ASSERT_TRUE(store_->CountItems(store_->StandardFolderId(store::StandardFolder::kInbox), &inStore).ok());
  EXPECT_EQ(inStore, 6u);
  EXPECT_EQ(items->Remove(7), DISP_E_BADINDEX);
}

TEST_F(ItemsTest, RemovedItemsGoToDeletedItemsAndOnlyFromThereForGood) {
  for (int k = 0; k < 3; ++k) Put("Subject: m" + std::to_string(k) + "\n\nx\n", store::StandardFolder::kInbox, kT0 + k);
  const store::EntryId deleted = store_->StandardFolderId(store::StandardFolder::kDeletedItems);
  ComPtr<_Items> deletedItems;
  ASSERT_EQ(Default(olFolderDeletedItems)->get_Items(deletedItems.Put()), S_OK);
  int announced = 0;
  auto sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ItemsEvents));
  sink->On(DISPID_ItemAdd, [&announced](DISPPARAMS*, VARIANT*) {
    ++announced;
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(deletedItems.Get(), DIID_ItemsEvents, sink->Unknown(), &cookie), S_OK);

  ComPtr<_Items> inbox;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(inbox.Put()), S_OK);
  ASSERT_EQ(inbox->Remove(1), S_OK);
  ASSERT_EQ(inbox->Remove(1), S_OK);
  win::RunPendingUiTasks();
  std::size_t n = 0;
  ASSERT_TRUE(store_->CountItems(store_->StandardFolderId(store::StandardFolder::kInbox), &n).ok());
  EXPECT_EQ(n, 1u);
  // Not destroyed: the user can still take them back from Deleted Items.
  ASSERT_TRUE(store_->CountItems(deleted, &n).ok());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(announced, 2);

  ComPtr<_Items> again;
  ASSERT_EQ(Default(olFolderDeletedItems)->get_Items(again.Put()), S_OK);
  ASSERT_EQ(again->Remove(1), S_OK);
  win::RunPendingUiTasks();
  ASSERT_TRUE(store_->CountItems(deleted, &n).ok());
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(announced, 2);
  com::UnadviseSink(deletedItems.Get(), DIID_ItemsEvents, cookie);
}

// What the add-in's ItemAdd handler reads of the item an ItemAdd hands over:
// its class, EntryID, received and creation times, sender and subject.
// Returns "sender / subject".
std::string ReadAsTheItemAddHandlerDoes(VARIANT* item) {
  ComPtr<_MailItem> mail = ComPtr<IDispatch>(item->pdispVal).As<_MailItem>();
  EXPECT_TRUE(mail);
  if (!mail) return "";
  OlObjectClass cls{};
  DATE received = 0, created = 0;
  com::Bstr id, sender, subject;
  EXPECT_EQ(mail->get_Class(&cls), S_OK);
  EXPECT_EQ(mail->get_EntryID(id.Put()), S_OK);
  EXPECT_EQ(mail->get_ReceivedTime(&received), S_OK);
  EXPECT_EQ(mail->get_CreationTime(&created), S_OK);
  EXPECT_EQ(mail->get_SenderName(sender.Put()), S_OK);
  EXPECT_EQ(mail->get_Subject(subject.Put()), S_OK);
  EXPECT_EQ(cls, olMail);
  EXPECT_FALSE(com::Utf8FromBstr(id.Get()).empty());
  EXPECT_GT(received, 0);
  return com::Utf8FromBstr(sender.Get()) + " / " + com::Utf8FromBstr(subject.Get());
}

// The trim at start-up: each mail it moves is announced by the ItemAdd of
// Deleted Items, whose handler reads a few header-level properties. None of
// that makes a mail's compressed RTF body.
TEST_F(ItemsTest, MailsMovedByTheTrimAreAnnouncedWithoutMakingTheirRichText) {
  constexpr int kMails = 12;
  for (int k = 0; k < kMails; ++k) Put(Fixture("html_links.eml"), store::StandardFolder::kInbox, kT0 + k);
  std::atomic<int> rtfMade{0};
  store::SetFaultHook([&rtfMade](std::string_view op) {
    if (op == "CompressRtf") ++rtfMade;
    return 0;
  });
  ComPtr<_Items> deletedItems;
  ASSERT_EQ(Default(olFolderDeletedItems)->get_Items(deletedItems.Put()), S_OK);
  std::vector<std::string> seen;
  auto sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ItemsEvents));
  sink->On(DISPID_ItemAdd, [&seen](DISPPARAMS* p, VARIANT*) {
    seen.push_back(ReadAsTheItemAddHandlerDoes(com::DispatchSink::Arg(p, 0)));
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(deletedItems.Get(), DIID_ItemsEvents, sink->Unknown(), &cookie), S_OK);

  ComPtr<_Items> items;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(items.Put()), S_OK);
  LONG count = 0;
  items->get_Count(&count);
  for (LONG i = count - 1; i > count / 2; --i) ASSERT_EQ(items->Remove(i), S_OK);
  win::RunPendingUiTasks();
  EXPECT_EQ(seen, std::vector<std::string>(kMails / 2 - 1, "Great Deals / Your exclusive offer inside"));
  EXPECT_EQ(rtfMade.load(), 0);
  com::UnadviseSink(deletedItems.Get(), DIID_ItemsEvents, cookie);
}

// The same moves search the disk for no folder once the folders were found:
// each move, its announcement and the handler's reads look only at the
// directories the store found before.
TEST_F(ItemsTest, MailsMovedByTheTrimAreAnnouncedWithoutSearchingForTheirFolders) {
  constexpr int kMails = 12;
  for (int k = 0; k < kMails; ++k) Put(Fixture("plain.eml"), store::StandardFolder::kInbox, kT0 + k);
  ComPtr<_Items> deletedItems;
  ASSERT_EQ(Default(olFolderDeletedItems)->get_Items(deletedItems.Put()), S_OK);
  int announced = 0;
  auto sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ItemsEvents));
  sink->On(DISPID_ItemAdd, [&announced](DISPPARAMS* p, VARIANT*) {
    ReadAsTheItemAddHandlerDoes(com::DispatchSink::Arg(p, 0));
    ++announced;
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(deletedItems.Get(), DIID_ItemsEvents, sink->Unknown(), &cookie), S_OK);
  ComPtr<_Items> items;
  ASSERT_EQ(Default(olFolderInbox)->get_Items(items.Put()), S_OK);
  LONG count = 0;
  items->get_Count(&count);
  ASSERT_EQ(count, kMails);
  ASSERT_EQ(items->Remove(count), S_OK);  // the first move finds Deleted Items
  win::RunPendingUiTasks();
  std::atomic<int> searches{0};
  store::SetFaultHook([&searches](std::string_view op) {
    if (op == store::kFindFolderFault) ++searches;
    return 0;
  });
  for (LONG i = count - 1; i > count / 2; --i) ASSERT_EQ(items->Remove(i), S_OK);
  win::RunPendingUiTasks();
  EXPECT_EQ(announced, kMails / 2);
  EXPECT_EQ(searches.load(), 0);
  com::UnadviseSink(deletedItems.Get(), DIID_ItemsEvents, cookie);
}

TEST_F(ItemsTest, MoveChangesEntryIdAndAnnouncesTheItem) {
  store::EntryId id = Put(Fixture("plain.eml"));
  ComPtr<MAPIFolder> deleted = Default(olFolderDeletedItems);
  ComPtr<_Items> deletedItems;
  ASSERT_EQ(deleted->get_Items(deletedItems.Put()), S_OK);
  std::vector<std::string> added;
  ComPtr<com::DispatchSink> sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ItemsEvents));
  sink->On(DISPID_ItemAdd, [&added](DISPPARAMS* p, VARIANT*) {
    VARIANT* item = com::DispatchSink::Arg(p, 0);
    EXPECT_EQ(item->vt, VT_DISPATCH);
    ComPtr<_MailItem> mail = ComPtr<IDispatch>(item->pdispVal).As<_MailItem>();
    BSTR b = nullptr;
    mail->get_EntryID(&b);
    added.push_back(Utf8(b));
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(deletedItems.Get(), DIID_ItemsEvents, sink->Unknown(), &cookie), S_OK);

  ComPtr<_MailItem> mail = ItemOf(id).As<_MailItem>();
  ComPtr<IDispatch> moved;
  ASSERT_EQ(mail->Move(deleted.Get(), moved.Put()), S_OK);
  BSTR b = nullptr;
  moved.As<_MailItem>()->get_EntryID(&b);
  std::string newId = Utf8(b);
  EXPECT_NE(newId, store::EntryIdToHex(id));
  mail->get_EntryID(&b);
  EXPECT_EQ(Utf8(b), newId);  // the old reference follows the mail
  ASSERT_EQ(mail->put_UnRead(VARIANT_FALSE), S_OK);
  EXPECT_TRUE(added.empty());  // announced later, on the user-interface thread
  win::RunPendingUiTasks();
  EXPECT_EQ(added, std::vector<std::string>{newId});

  BSTR stale = com::BstrFromUtf8(store::EntryIdToHex(id));
  ComPtr<IDispatch> gone;
  EXPECT_TRUE(FAILED(ns_->GetItemFromID(stale, com::VariantMissing(), gone.Put())));
  BSTR odd = com::BstrFromUtf8("ABC");
  EXPECT_EQ(ns_->GetItemFromID(odd, com::VariantMissing(), gone.Put()), E_INVALIDARG);
  SysFreeString(odd);
  SysFreeString(stale);
  ASSERT_EQ(com::UnadviseSink(deletedItems.Get(), DIID_ItemsEvents, cookie), S_OK);
}

}  // namespace
}  // namespace outlook
