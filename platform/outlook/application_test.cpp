#include "platform/com/connection_point.h"
#include "platform/outlook/test_support.h"

namespace outlook {
namespace {

LONG CountOf(_Application* app, bool explorers) {
  LONG n = -1;
  if (explorers) {
    ComPtr<_Explorers> e;
    EXPECT_EQ(app->get_Explorers(e.Put()), S_OK);
    e->get_Count(&n);
  } else {
    ComPtr<_Inspectors> i;
    EXPECT_EQ(app->get_Inspectors(i.Put()), S_OK);
    i->get_Count(&n);
  }
  return n;
}

std::string NameOf(MAPIFolder* f) {
  BSTR b = nullptr;
  f->get_Name(&b);
  return Utf8(b);
}

TEST_F(ObjectModelTest, ExplorersInspectorsAndClose) {
  ComPtr<_Explorer> first;
  ASSERT_EQ(app_->ActiveExplorer(first.Put()), S_OK);
  ASSERT_TRUE(first);
  ComPtr<MAPIFolder> current;
  ASSERT_EQ(first->get_CurrentFolder(current.Put()), S_OK);
  EXPECT_EQ(NameOf(current.Get()), "Inbox");
  EXPECT_EQ(CountOf(app_.Get(), true), 1);
  ComPtr<_Explorer> second;
  ASSERT_EQ(OpenExplorer(app_.Get(), second.Put()), S_OK);
  EXPECT_EQ(CountOf(app_.Get(), true), 2);
  ASSERT_EQ(OpenInspector(app_.Get()), S_OK);
  EXPECT_EQ(CountOf(app_.Get(), false), 1);
  ASSERT_EQ(CloseInspector(app_.Get()), S_OK);
  EXPECT_EQ(CloseInspector(app_.Get()), E_FAIL);

  int closes = 0;
  ComPtr<com::DispatchSink> sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ExplorerEvents_10));
  sink->On(DISPID_ExplorerClose, [&](DISPPARAMS*, VARIANT*) {
    ++closes;
    EXPECT_EQ(CountOf(app_.Get(), true), 2);  // still counted while it closes
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(second.Get(), DIID_ExplorerEvents_10, sink->Unknown(), &cookie), S_OK);
  ASSERT_EQ(second->Close(), S_OK);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(CountOf(app_.Get(), true), 1);
  ComPtr<_Explorer> active;
  ASSERT_EQ(app_->ActiveExplorer(active.Put()), S_OK);
  EXPECT_EQ(active.Get(), first.Get());
  ASSERT_EQ(first->Close(), S_OK);
  ASSERT_EQ(app_->ActiveExplorer(active.Put()), S_OK);
  EXPECT_FALSE(active);
  BSTR other = com::BstrFromUtf8("OTHER");
  ComPtr<_NameSpace> ns;
  EXPECT_EQ(app_->GetNamespace(other, ns.Put()), E_INVALIDARG);
  SysFreeString(other);
}

TEST_F(ObjectModelTest, PasteIsAnnouncedBeforeItHappens) {
  ComPtr<_Explorer> explorer;
  ASSERT_EQ(app_->ActiveExplorer(explorer.Put()), S_OK);
  store::EntryId a = Put(Fixture("plain.eml"));
  store::EntryId b = Put(Fixture("html_links.eml"));
  ComPtr<IDispatch> itemA = ItemOf(a), itemB = ItemOf(b);
  ASSERT_EQ(SelectItems(explorer.Get(), {itemA.Get(), itemB.Get()}), S_OK);
  ComPtr<Selection> selection;
  ASSERT_EQ(explorer->get_Selection(selection.Put()), S_OK);
  LONG n = 0;
  selection->get_Count(&n);
  EXPECT_EQ(n, 2);

  ComPtr<MAPIFolder> target = Default(olFolderSentMail);
  bool cancel = true;
  std::vector<std::string> targets;
  std::size_t inboxAtEvent = 0;
  ComPtr<com::DispatchSink> sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ExplorerEvents_10));
  sink->On(DISPID_BeforeItemPaste, [&](DISPPARAMS* p, VARIANT*) {
    VARIANT* folder = com::DispatchSink::Arg(p, 1);
    VARIANT* cancelArg = com::DispatchSink::Arg(p, 2);
    EXPECT_EQ(com::DispatchSink::Arg(p, 0)->vt, VT_BYREF | VT_VARIANT);
    EXPECT_EQ(cancelArg->vt, VT_BYREF | VT_BOOL);
    targets.push_back(NameOf(ComPtr<IDispatch>(folder->pdispVal).As<MAPIFolder>().Get()));
    store_->CountItems(store_->StandardFolderId(store::StandardFolder::kInbox), &inboxAtEvent);
    if (cancel) *cancelArg->pboolVal = VARIANT_TRUE;
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(explorer.Get(), DIID_ExplorerEvents_10, sink->Unknown(), &cookie), S_OK);

  EXPECT_EQ(PasteSelection(explorer.Get(), target.Get()), S_FALSE);  // cancelled
  std::size_t inSent = 0;
  store_->CountItems(store_->StandardFolderId(store::StandardFolder::kSentItems), &inSent);
  EXPECT_EQ(inSent, 0u);
  cancel = false;
  ASSERT_EQ(PasteSelection(explorer.Get(), target.Get()), S_OK);
  store_->CountItems(store_->StandardFolderId(store::StandardFolder::kSentItems), &inSent);
  EXPECT_EQ(inSent, 2u);
  EXPECT_EQ(targets, (std::vector<std::string>{"Sent Items", "Sent Items"}));
  EXPECT_EQ(inboxAtEvent, 2u);  // the mails were still in place when announced
  com::UnadviseSink(explorer.Get(), DIID_ExplorerEvents_10, cookie);
}

TEST_F(ObjectModelTest, DeletedMailArrivesInDeletedItems) {
  ComPtr<_Explorer> explorer;
  ASSERT_EQ(app_->ActiveExplorer(explorer.Put()), S_OK);
  ComPtr<_Items> deletedItems;
  ASSERT_EQ(Default(olFolderDeletedItems)->get_Items(deletedItems.Put()), S_OK);
  int added = 0;
  ComPtr<com::DispatchSink> sink = ComPtr<com::DispatchSink>::Adopt(new com::DispatchSink(DIID_ItemsEvents));
  sink->On(DISPID_ItemAdd, [&added](DISPPARAMS*, VARIANT*) {
    ++added;
    return S_OK;
  });
  DWORD cookie = 0;
  ASSERT_EQ(com::AdviseSink(deletedItems.Get(), DIID_ItemsEvents, sink->Unknown(), &cookie), S_OK);
  ComPtr<IDispatch> item = ItemOf(Put(Fixture("plain.eml")));
  ASSERT_EQ(SelectItems(explorer.Get(), {item.Get()}), S_OK);
  ASSERT_EQ(DeleteSelection(explorer.Get()), S_OK);
  win::RunPendingUiTasks();
  EXPECT_EQ(added, 1);
  std::size_t n = 0;
  store_->CountItems(store_->StandardFolderId(store::StandardFolder::kDeletedItems), &n);
  EXPECT_EQ(n, 1u);
  // Deleting it again there removes it for good, with no further ItemAdd.
  ASSERT_EQ(SelectItems(explorer.Get(), {item.Get()}), S_OK);
  ASSERT_EQ(DeleteSelection(explorer.Get()), S_OK);
  win::RunPendingUiTasks();
  EXPECT_EQ(added, 1);
  store_->CountItems(store_->StandardFolderId(store::StandardFolder::kDeletedItems), &n);
  EXPECT_EQ(n, 0u);
  com::UnadviseSink(deletedItems.Get(), DIID_ItemsEvents, cookie);
}

TEST_F(ObjectModelTest, CurrentFolderFollowsTheUser) {
  ComPtr<_Explorer> explorer;
  ASSERT_EQ(app_->ActiveExplorer(explorer.Put()), S_OK);
  ASSERT_EQ(SelectFolder(explorer.Get(), Default(olFolderDeletedItems).Get()), S_OK);
  ComPtr<MAPIFolder> current;
  ASSERT_EQ(explorer->get_CurrentFolder(current.Put()), S_OK);
  EXPECT_EQ(NameOf(current.Get()), "Deleted Items");
  ComPtr<IDispatch> bars;
  EXPECT_EQ(explorer->get_CommandBars(bars.Put()), E_NOTIMPL);
  ComPtr<IDispatch> fake = ComPtr<IDispatch>::Adopt(new com::DispatchSink(IID_IDispatch));
  ASSERT_EQ(SetCommandBars(explorer.Get(), fake.Get()), S_OK);
  ASSERT_EQ(explorer->get_CommandBars(bars.Put()), S_OK);
  EXPECT_EQ(bars.Get(), fake.Get());
}

}  // namespace
}  // namespace outlook
