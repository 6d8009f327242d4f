// Filing: the Spam and Non Spam buttons, pastes and deletions on a small store.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "addin/addin_test_support.h"
#include "mail/ol_ext_func.h"
#include "platform/office/command_bars.h"
#include "services/record_log_format.h"

namespace {

using addin_test::AddinClientTest;
using com::ComPtr;

std::string Fixture(const std::string& name) {
  std::ifstream in(std::string(QV_TESTDATA_DIR) + "/store/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a paste carries: the items being pasted.
class Pasted : public com::ComObject<Selection> {
 public:
  explicit Pasted(std::vector<ComPtr<IDispatch>> items) : items_(std::move(items)) {}
  HRESULT GetTypeInfoCount(UINT* n) override { return *n = 0, S_OK; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(items_.size());
    return S_OK;
  }
  HRESULT Item(VARIANT index, IDispatch** item) override {
    *item = nullptr;
    if (index.vt != VT_I4 || index.lVal < 1 || index.lVal > static_cast<LONG>(items_.size())) {
      return E_INVALIDARG;
    }
    *item = items_[static_cast<std::size_t>(index.lVal - 1)].Get();
    (*item)->AddRef();
    return S_OK;
  }

 private:
  std::vector<ComPtr<IDispatch>> items_;
};

class FilingTest : public AddinClientTest {
 protected:
  void SetUp() override {
    AddinClientTest::SetUp();
    spam_ = MakeFolder(RootId(), "Spam");
    spamSub_ = MakeFolder(spam_, "Old");
    Connect();
    TrainBase();
    inbox_ = StandardId(store::StandardFolder::kInbox);
    deleted_ = StandardId(store::StandardFolder::kDeletedItems);
    Disconnect();
    addin_.Reset();
  }
  // Connects with the base open; the filter buttons are then enabled.
  void Start() {
    Connect();
    ASSERT_TRUE(Enabled(g_BtnNonSpam));
    records.clear();
    errors.clear();
  }
  void Show(const store::EntryId& folder, const std::vector<store::EntryId>& selected) {
    ASSERT_EQ(outlook::SelectFolder(explorer_.Get(), FolderOf(folder).Get()), S_OK);
    std::vector<ComPtr<IDispatch>> held;
    std::vector<IDispatch*> items;
    for (const auto& id : selected) {
      held.push_back(ItemOf(id));
      items.push_back(held.back().Get());
    }
    ASSERT_EQ(outlook::SelectItems(explorer_.Get(), items), S_OK);
  }
  std::vector<store::EntryId> Mails(const store::EntryId& folder, int n, bool spam) {
    std::vector<store::EntryId> ids;
    for (int i = 0; i < n; ++i) {
      ids.push_back(Deliver(folder, addin_test::Mail("Mail " + std::to_string(i), spam,
                                                     static_cast<unsigned>(100 + i)),
                            1772525667000000 + std::int64_t{i} * 1000000));
    }
    return ids;
  }
  void Paste(const store::EntryId& target) {
    ASSERT_TRUE(SUCCEEDED(outlook::PasteSelection(explorer_.Get(), FolderOf(target).Get())));
  }

  store::EntryId spam_, spamSub_, inbox_, deleted_;
};

TEST_F(FilingTest, SpamRelearnsAndMovesTheSelectionToTheSpamFolder) {
  const auto mails = Mails(inbox_, 2, true);
  Start();
  Show(inbox_, mails);
  ASSERT_TRUE(office::FireClick(g_BtnSpam));
  EXPECT_EQ(RecordsWithCode("RS").size(), 2u);
  EXPECT_EQ(ItemCount(inbox_), 0u);
  EXPECT_EQ(ItemCount(spam_), 2u);
}

TEST_F(FilingTest, AFailedRelearningStopsRelearningButNotMoving) {
  const auto mails = Mails(inbox_, 3, true);
  Start();
  // The base is gone: the first relearning fails with the database notice.
  KZCloseBase();
  std::filesystem::remove_all(dir_.path() + "/drive/QV/Data/Test Profile/DB");
  user.AnswerBox(IDOK);
  Show(inbox_, mails);
  ASSERT_TRUE(office::FireClick(g_BtnSpam));
  EXPECT_EQ(user.Boxes().size(), 1u);
  EXPECT_TRUE(RecordsWithCode("RS").empty());
  EXPECT_EQ(ItemCount(spam_), 3u);
}

// No record may claim a move that did not happen: a click whose move fails
// records the mail in the folder it stayed in, so a later correction finds it.
TEST_F(FilingTest, AClickWhoseMoveFailsRecordsWhereTheMailStayed) {
  struct Case {
    const char* name;
    bool spam;
    const char* code;
    const char* stayedIn;
    const char* logged;
  };
  const Case cases[] = {
      {"Spam", true, "RS", "Personal Folders\\Inbox", "btnSpam_Click - Move failed !!!"},
      {"Non Spam", false, "RN", "Personal Folders\\Spam", "btnNonSpam_Click - Move failed !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const store::EntryId from = c.spam ? inbox_ : spam_;
    const store::EntryId to = c.spam ? spam_ : inbox_;
    const std::size_t before = ItemCount(from);
    const std::string subject = std::string("Corrected to ") + c.name;
    const store::EntryId mail = Deliver(from, addin_test::Mail(subject, c.spam, 7));
    Start();
    Show(from, {mail});
    store::SetFaultHook([](std::string_view op) -> std::int32_t {
      return op == "Move" ? static_cast<std::int32_t>(E_FAIL) : 0;
    });
    ASSERT_TRUE(office::FireClick(c.spam ? g_BtnSpam : g_BtnNonSpam));
    store::SetFaultHook(nullptr);
    EXPECT_EQ(ItemCount(from), before + 1);
    EXPECT_TRUE(Logged(c.logged));
    const auto corrected = RecordsWithCode(c.code);
    ASSERT_EQ(corrected.size(), 1u);
    // The line's fields by the format's numbers, the time stamp's place left empty.
    std::vector<std::string> f = {""};
    for (std::size_t at = 0, tab; at <= corrected[0].size(); at = tab + 1) {
      tab = corrected[0].find('\t', at);
      if (tab == std::string::npos) tab = corrected[0].size();
      f.push_back(corrected[0].substr(at, tab - at));
    }
    using namespace record_log;
    ASSERT_EQ(f.size(), kFieldCount);
    EXPECT_EQ(f[kEntryIdField], store::EntryIdToHex(mail));
    EXPECT_EQ(f[kFolderPathField], c.stayedIn);
    EXPECT_EQ(f[kSubjectField], subject);
    // The graph's correction, led by the record, finds the mail and moves it.
    errors.clear();
    EXPECT_TRUE(g_OLExtFunc->GraphReClassifies(f[kStoreIdField], f[kFolderPathField],
                                               f[kReceivedField], f[kSenderField], f[kSubjectField],
                                               c.spam));
    EXPECT_FALSE(Logged("Mail item cannot be located...")) << errors.front();
    EXPECT_EQ(ItemCount(from), before);
    EXPECT_EQ(ItemCount(to), 1u);
    Disconnect();
    addin_.Reset();
  }
}

TEST_F(FilingTest, SpamDoesNothingOnTheSpamSide) {
  const auto inSpam = Mails(spam_, 1, true);
  const auto inSub = Mails(spamSub_, 1, true);
  Start();
  for (const auto& [folder, mail] : {std::pair{spam_, inSpam}, std::pair{spamSub_, inSub}}) {
    Show(folder, mail);
    ASSERT_TRUE(office::FireClick(g_BtnSpam));
  }
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(ItemCount(spam_), 1u);
  EXPECT_EQ(ItemCount(spamSub_), 1u);
}

TEST_F(FilingTest, NonSpamActsOnlyOnTheSpamSideAndInDeletedItems) {
  const auto inInbox = Mails(inbox_, 1, false);
  const auto inSub = Mails(spamSub_, 2, false);
  const auto inDeleted = Mails(deleted_, 1, false);
  Start();
  Show(inbox_, inInbox);
  ASSERT_TRUE(office::FireClick(g_BtnNonSpam));
  EXPECT_TRUE(records.empty());

  Show(spamSub_, inSub);
  ASSERT_TRUE(office::FireClick(g_BtnNonSpam));
  EXPECT_EQ(RecordsWithCode("RN").size(), 2u);
  EXPECT_EQ(ItemCount(spamSub_), 0u);

  Show(deleted_, inDeleted);
  ASSERT_TRUE(office::FireClick(g_BtnNonSpam));
  EXPECT_EQ(RecordsWithCode("RN").size(), 3u);
  EXPECT_EQ(ItemCount(deleted_), 0u);
  EXPECT_EQ(ItemCount(inbox_), 4u);
}

TEST_F(FilingTest, TheLoopEndsAtTheFirstItemThatIsNoMail) {
  auto mails = Mails(inbox_, 2, true);
  const store::EntryId calendar = Deliver(inbox_, Fixture("calendar.eml"));
  const auto more = Mails(inbox_, 2, true);
  Start();
  Show(inbox_, {calendar, mails[0]});
  ASSERT_TRUE(office::FireClick(g_BtnSpam));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(ItemCount(spam_), 0u);

  Show(inbox_, {mails[0], mails[1], calendar, more[0], more[1]});
  ASSERT_TRUE(office::FireClick(g_BtnSpam));
  EXPECT_EQ(RecordsWithCode("RS").size(), 2u);
  EXPECT_EQ(ItemCount(spam_), 2u);
}

TEST_F(FilingTest, PasteIntoTheSpamFolderRelearnsAndLeavesTheMoveToTheClient) {
  const auto mails = Mails(inbox_, 2, true);
  Start();
  Show(inbox_, mails);
  Paste(spam_);
  EXPECT_EQ(RecordsWithCode("RS").size(), 2u);
  EXPECT_TRUE(RecordsWithCode("RL").empty());
  EXPECT_EQ(ItemCount(spam_), 2u);
}

TEST_F(FilingTest, PasteWithinOneSideOnlyRecordsTheMove) {
  const auto mails = Mails(spamSub_, 2, true);
  Start();
  Show(spamSub_, mails);
  Paste(spam_);
  const auto moves = RecordsWithCode("RL");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(records.size(), 2u);
  for (const std::string& line : moves) {
    EXPECT_NE(line.find("\t0.0000000\t0.0000000\t0\t"), std::string::npos) << line;
    EXPECT_NE(line.find("\tPersonal Folders\\Spam\t"), std::string::npos) << line;
  }
  EXPECT_EQ(ItemCount(spam_), 2u);
}

TEST_F(FilingTest, PasteFromDeletedItemsTakesTheTargetsSide) {
  const auto mails = Mails(deleted_, 1, false);
  Start();
  Show(deleted_, mails);
  Paste(inbox_);
  EXPECT_EQ(RecordsWithCode("RN").size(), 1u);
  EXPECT_EQ(ItemCount(inbox_), 1u);
}

TEST_F(FilingTest, PastesThatAreNoMailFolderMoveDoNothing) {
  const auto mails = Mails(inbox_, 3, false);
  Start();
  const store::EntryId targets[] = {inbox_, StandardId(store::StandardFolder::kCalendar), deleted_};
  for (std::size_t i = 0; i < std::size(targets); ++i) {
    Show(inbox_, {mails[i]});
    Paste(targets[i]);
  }
  win::RunPendingUiTasks();
  // Nothing is relearned; only the arrival in Deleted Items is recorded, as
  // a deletion (the mail pasted back into the Inbox is new mail to the filter).
  EXPECT_TRUE(RecordsWithCode("RS").empty());
  EXPECT_TRUE(RecordsWithCode("RN").empty());
  const auto moves = RecordsWithCode("RL");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_NE(moves[0].find("\tPersonal Folder\\Deleted Items\t"), std::string::npos) << moves[0];
  EXPECT_TRUE(user.Boxes().empty());
}

TEST_F(FilingTest, PasteWhileTheFilterIsOffDoesNothing) {
  const auto mails = Mails(inbox_, 1, true);
  Start();
  g_BtnNonSpam->put_Enabled(VARIANT_FALSE);
  Show(inbox_, mails);
  Paste(spam_);
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(user.Boxes().empty());
}

TEST_F(FilingTest, APasteActsOnThePastedItemsNotOnTheSelection) {
  const auto mails = Mails(inbox_, 3, true);
  Start();
  Show(inbox_, {mails[1], mails[2]});
  auto pasted = ComPtr<Pasted>::Adopt(new Pasted({ItemOf(mails[0])}));
  Addin()->FolderContent_BeforeItemPaste(pasted.Get(), FolderOf(spam_).Get());
  const auto relearned = RecordsWithCode("RS");
  ASSERT_EQ(relearned.size(), 1u);
  EXPECT_TRUE(relearned[0].ends_with("\tMail 0")) << relearned[0];
}

TEST_F(FilingTest, EveryMailArrivingInDeletedItemsIsRecorded) {
  const auto mails = Mails(inbox_, 2, false);
  const store::EntryId calendar = Deliver(inbox_, Fixture("calendar.eml"));
  Start();
  Show(inbox_, {mails[0], mails[1], calendar});
  ASSERT_EQ(outlook::DeleteSelection(explorer_.Get()), S_OK);
  win::RunPendingUiTasks();
  const auto deletions = RecordsWithCode("RL");
  ASSERT_EQ(deletions.size(), 2u);
  for (const std::string& line : deletions) {
    EXPECT_NE(line.find("\t0\t0\t0\t"), std::string::npos) << line;
    EXPECT_NE(line.find("\tPersonal Folder\\Deleted Items\t"), std::string::npos) << line;
  }
}

TEST_F(FilingTest, ABoxedFailureAbandonedEndsTheHandlerGoingOnDoesNothing) {
  const auto mails = Mails(inbox_, 1, true);
  Start();
  Show(inbox_, mails);
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "CurrentFolder" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  struct Case {
    int answer;
    bool logged;
  };
  for (const Case& c : {Case{IDCANCEL, true}, Case{IDOK, false}}) {
    errors.clear();
    user.AnswerBox("get_CurrentFolder", c.answer);
    ASSERT_TRUE(office::FireClick(g_BtnSpam));
    EXPECT_EQ(Logged("btnSpam_Click - Memory Allocation Failure !!!"), c.logged);
    EXPECT_TRUE(records.empty());
  }
  store::SetFaultHook(nullptr);
  EXPECT_EQ(ItemCount(inbox_), 1u);
  ASSERT_EQ(user.Boxes().size(), 2u);
  EXPECT_EQ(user.Boxes()[0].caption, "HRCHECK: ");
}

TEST_F(FilingTest, WithoutASpamFolderNothingIsRelearned) {
  const auto mails = Mails(inbox_, 1, false);
  Start();
  g_SpamFolder->Release();
  g_SpamFolder = nullptr;
  g_RegFunc->SetSpamFolderName("Nowhere");
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "Add" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  Show(inbox_, mails);
  ASSERT_TRUE(office::FireClick(g_BtnNonSpam));
  ASSERT_TRUE(office::FireClick(g_BtnSpam));
  store::SetFaultHook(nullptr);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(ItemCount(inbox_), 1u);
}

TEST_F(FilingTest, HandlersReturnAtOnceAfterTeardown) {
  const auto mails = Mails(inbox_, 1, true);
  Start();
  Show(inbox_, mails);
  ComPtr<IDispatch> item = ItemOf(mails[0]);
  ComPtr<MAPIFolder> spam = FolderOf(spam_);
  Disconnect();
  TOLQuorVaneImpl* addin = Addin();
  addin->btnSpam_Click();
  addin->btnNonSpam_Click();
  addin->FolderContent_BeforeItemPaste(nullptr, spam.Get());
  addin->ItemAdd_DeletedItems(item.Get());
  addin->CommandBars_OnUpdate();
  addin->OnHelpClick();
  addin->OnStatisticClick();
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(user.Boxes().empty());
  EXPECT_TRUE(win::RecordedHelpRequests().empty());
  EXPECT_EQ(ItemCount(inbox_), 1u);
}

}  // namespace
