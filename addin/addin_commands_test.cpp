// The commands, the spam folder and the context-menu buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "addin/addin_test_support.h"
#include "dialogs/frm_about.h"
#include "dialogs/frm_option.h"
#include "dialogs/frm_pre_training.h"
#include "dialogs/frm_settings2.h"
#include "graph/graph_window.h"
#include "training/training_status.h"
#include "training/training_thread.h"
#include "platform/store/fault.h"
#include "platform/store/maildir.h"

namespace {

using addin_test::AddinClientTest;
using com::ComPtr;

class CommandsTest : public AddinClientTest {
 protected:
  bool Click(TSinkId sink) { return office::FireClick(Addin()->MenuButton(sink)); }
  std::vector<store::FolderInfo> TopFolders() {
    std::vector<store::FolderInfo> folders;
    EXPECT_TRUE(store_->ListFolders(RootId(), &folders).ok());
    return folders;
  }
  int TopFoldersNamed(const std::string& name) {
    int n = 0;
    for (const auto& f : TopFolders()) n += f.name == name;
    return n;
  }
  std::string SpamFolderName() {
    BSTR name = nullptr;
    if (!g_SpamFolder || FAILED(g_SpamFolder->get_Name(&name))) return "<none>";
    std::string text = com::Utf8FromBstr(name);
    SysFreeString(name);
    return text;
  }
  void ShowFolder(const store::EntryId& id) {
    ASSERT_EQ(outlook::SelectFolder(explorer_.Get(), FolderOf(id).Get()), S_OK);
  }
};

TEST_F(CommandsTest, BothHelpItemsOpenTheHelpFileByItsFullPath) {
  Connect();
  EXPECT_TRUE(Click(kSinkHelp));
  EXPECT_TRUE(Click(kSinkQuorvaneHelp));
  const auto requests = win::RecordedHelpRequests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.file, "C:\\QV\\Program\\Quorvane.hlp");
    EXPECT_EQ(r.command, 15u);
    EXPECT_EQ(r.data, static_cast<ULONG_PTR>(-3));
  }
}

TEST_F(CommandsTest, ReadmeAndAboutShowTheirWindows) {
  Connect();
  std::string text;
  user.OnModal([&](vcl::TForm& form) {
    auto* about = dynamic_cast<TfrmAbout*>(&form);
    if (about) text = win::Utf16ToUtf8(about->lblAbout->Caption.Get());
    form.ModalResult = vcl::mrOk;
  });
  EXPECT_TRUE(Click(kSinkAbout));
  EXPECT_EQ(text, TfrmAbout::AboutText("1.0.3"));
  user.AnswerBox("File Not Found", IDOK);  // no Readme.rtf in the data folder
  EXPECT_TRUE(Click(kSinkReadme));
  EXPECT_EQ(user.PendingSteps(), 0u);
}

TEST_F(CommandsTest, SettingsLookForTheSpamFolderAgainOnlyAfterOk) {
  Connect();
  EXPECT_EQ(SpamFolderName(), "Spam");
  struct Case {
    vcl::TModalResult result;
    const char* folder;
  };
  for (const Case& c : {Case{vcl::mrCancel, "Spam"}, Case{vcl::mrOk, "Junk"}}) {
    user.OnModal([&](vcl::TForm& form) {
      EXPECT_NE(dynamic_cast<TfrmOption*>(&form), nullptr);
      g_RegFunc->SetSpamFolderName("Junk");
      form.ModalResult = c.result;
    });
    EXPECT_TRUE(Click(kSinkSettings));
    EXPECT_EQ(SpamFolderName(), c.folder);
  }
  EXPECT_EQ(TopFoldersNamed("Junk"), 1);
}

TEST_F(CommandsTest, TrainingAndPerformanceRefuseWhileTheOtherIsBusy) {
  Connect();
  TrainBase();
  Disconnect();
  addin_.Reset();
  Connect();
  TOLQuorVaneImpl* addin = Addin();

  // The graph window open: training refuses with Msg1, tested first.
  g_TrainingStatus->graphOpen = 1;
  user.AnswerBox("Close the performance graph", IDOK);
  EXPECT_EQ(addin->BeginTraining(), 0);
  g_TrainingStatus->graphOpen = 0;

  // Performance shows, restores and loads the graph.
  std::ofstream(dir_.path() + "/drive/QV/Data/Test Profile/Log/log.txt").flush();
  ASSERT_NE(g_frmGraph, nullptr);
  g_frmGraph->WindowState = vcl::wsMinimized;
  EXPECT_TRUE(Click(kSinkPerformance));
  EXPECT_EQ(static_cast<int>(g_frmGraph->WindowState), vcl::wsNormal);
  EXPECT_TRUE(g_frmGraph->Visible);
  EXPECT_EQ(g_TrainingStatus->graphOpen.load(), 1);
  g_frmGraph->Close();
  ASSERT_TRUE(vcl::PumpUntil([] { return g_TrainingStatus->graphOpen.load() == 0; }));

  EXPECT_EQ(user.PendingSteps(), 0u);
}

TEST_F(CommandsTest, TeardownDuringAGraphLoadStopsItFirst) {
  Connect();
  std::ofstream log(dir_.path() + "/drive/QV/Data/Test Profile/Log/log.txt");
  for (int i = 0; i < 2000; ++i) log << std::string(849, 'x') << '\0';
  log.close();
  Addin()->OnPerformanceClick();
  ASSERT_NE(g_frmGraph, nullptr);
  EXPECT_TRUE(g_frmGraph->Visible);
  Disconnect();  // the graph thread is stopped before anything it reads goes
  EXPECT_EQ(g_frmGraph, nullptr);
  EXPECT_FALSE(Addin()->InitSucceeded());
}

TEST_F(CommandsTest, TheRunningFlagRefusesBothCommands) {
  Connect();
  TOLQuorVaneImpl* addin = Addin();
  // A run that cannot start leaves no running flag behind.
  win::SetThreadFault([](LPTHREAD_START_ROUTINE) -> DWORD { return 8; });
  user.AnswerBox("Unable to create thread", IDOK);
  EXPECT_EQ(addin->StartTrainingThread(), nullptr);
  win::SetThreadFault(nullptr);
  EXPECT_FALSE(addin->TrainingRunning());
  EXPECT_TRUE(addin->TrainingFinished());
  // So the pre-training window comes up again; leaving it starts nothing.
  bool asked = false;
  user.OnModal("frmPreTraining", [&](vcl::TForm& form) {
    asked = true;
    form.ModalResult = vcl::mrCancel;
  });
  EXPECT_EQ(addin->BeginTraining(), 0);
  EXPECT_TRUE(asked);
  EXPECT_FALSE(addin->TrainingRunning());

}

// A training run held until the test lets it end; it notes whether the
// add-in's Performance button was still on its bar at its end.
std::atomic<bool> g_release{false};
std::atomic<int> g_buttonIndexAtEnd{-1};
_CommandBarButton* g_watched = nullptr;

DWORD HeldRun(LPVOID parameter) {
  while (!g_release.load()) Sleep(1);
  int index = -1;
  if (g_watched) g_watched->get_Index(&index);
  g_buttonIndexAtEnd = index;
  MarkTrainingThreadEnded(*static_cast<_TrainingThreadParamStruct*>(parameter));
  return 0;
}

TEST_F(CommandsTest, WhileARunGoesOnTrainingAndTheGraphRefuseAndTeardownWaits) {
  Connect();
  TOLQuorVaneImpl* addin = Addin();
  g_release = false;
  g_buttonIndexAtEnd = -1;
  g_watched = addin->MenuButton(kSinkPerformance);
  g_watched->AddRef();
  TOLQuorVaneImpl::SetTrainingRoutine(&HeldRun);
  ASSERT_NE(addin->StartTrainingThread(), nullptr);
  EXPECT_TRUE(addin->TrainingRunning());
  EXPECT_FALSE(addin->TrainingFinished());

  user.AnswerBox("A training run is going on", IDOK);
  user.AnswerBox("A training run is going on", IDOK);
  EXPECT_EQ(addin->BeginTraining(), 0);
  addin->OnPerformanceClick();
  EXPECT_FALSE(g_frmGraph->Visible);
  EXPECT_EQ(user.PendingSteps(), 0u);

  // Teardown waits for the run before it takes any control down.
  std::thread releaser([] {
    Sleep(50);
    g_release = true;
  });
  Disconnect();
  releaser.join();
  TOLQuorVaneImpl::SetTrainingRoutine(nullptr);
  EXPECT_TRUE(addin->TrainingFinished());
  EXPECT_GT(g_buttonIndexAtEnd.load(), 0);
  int index = -1;
  g_watched->get_Index(&index);
  EXPECT_EQ(index, 0);  // deleted after the run
  g_watched->Release();
  g_watched = nullptr;
}

std::atomic<int> g_deleteAttachmentsSeen{-1};

DWORD QuickRun(LPVOID parameter) {
  auto* params = static_cast<_TrainingThreadParamStruct*>(parameter);
  g_deleteAttachmentsSeen = params->m_DeleteAttachments->load();
  MarkTrainingThreadEnded(*params);
  return 0;
}

TEST_F(CommandsTest, TrainingStartsFromThePreTrainingWindowAndARunThatEndsAtOnceLocksNothing) {
  Connect();
  // Mail enough to train, come while connected (outside the Inbox, so the
  // filter does not see it arrive).
  const store::EntryId work = MakeFolder(RootId(), "Work");
  for (unsigned i = 0; i < 100; ++i) Deliver(work, addin_test::Mail("Notes", false, i));
  TOLQuorVaneImpl* addin = Addin();
  TOLQuorVaneImpl::SetTrainingRoutine(&QuickRun);
  g_deleteAttachmentsSeen = -1;
  user.OnModal("frmPreTraining", [&](vcl::TForm& form) {
    auto& window = dynamic_cast<TfrmPreTraining&>(form);
    ASSERT_TRUE(vcl::PumpUntil([&] { return !window.Loading(); }));
    user.Tick(window.chkDelAttachment, true);
    user.Click(window.btnYes);
  });
  EXPECT_EQ(addin->BeginTraining(), 1);
  EXPECT_TRUE(addin->DeleteAttachments());
  ASSERT_NE(addin->Windows()->Training(), nullptr);
  EXPECT_TRUE(addin->Windows()->Training()->Visible);  // shown without waiting
  ASSERT_TRUE(vcl::PumpUntil([&] { return addin->TrainingFinished(); }));
  EXPECT_EQ(g_deleteAttachmentsSeen.load(), 1);
  EXPECT_FALSE(addin->TrainingRunning());
  // Not locked out: the next request brings the window up again.
  bool again = false;
  user.OnModal("frmPreTraining", [&](vcl::TForm& form) {
    again = true;
    form.ModalResult = vcl::mrCancel;
  });
  EXPECT_EQ(addin->TrainingRequest(), 0);
  EXPECT_TRUE(again);
  EXPECT_TRUE(addin->DeleteAttachments());  // a cancelled window keeps the last choice
  TOLQuorVaneImpl::SetTrainingRoutine(nullptr);
}

TEST_F(CommandsTest, TheSpamFolderIsFoundByItsExactNameAtTheTop) {
  MakeFolder(RootId(), "spam");
  MakeFolder(StandardId(store::StandardFolder::kInbox), "Spam");
  Connect();
  EXPECT_EQ(SpamFolderName(), "Spam");
  EXPECT_EQ(TopFoldersNamed("Spam"), 1);
  EXPECT_EQ(TopFoldersNamed("spam"), 1);
  Disconnect();
  addin_.Reset();
  Connect();
  EXPECT_EQ(TopFoldersNamed("Spam"), 1);  // found again, not made twice
}

struct TrimCase {
  int count;
  std::size_t left;
};

class TrimTest : public CommandsTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimTest, AFullSpamFolderKeepsItsNewestHalf) {
  const TrimCase c = GetParam();
  const store::EntryId spam = MakeFolder(RootId(), "Spam");
  // Delivered newest first, so that the store's order is not the age order.
  for (int i = 0; i < c.count; ++i) {
    Deliver(spam, addin_test::Mail("Offer", true, static_cast<unsigned>(i)),
            1772525667000000 - std::int64_t{i} * 1000000);
  }
  Connect();
  ASSERT_EQ(ItemCount(spam), c.left);
  std::vector<store::ItemInfo> items;
  ASSERT_TRUE(store_->ListItems(spam, &items).ok());
  std::int64_t oldestLeft = INT64_MAX;
  for (const auto& item : items) oldestLeft = std::min(oldestLeft, item.receivedMicros);
  EXPECT_EQ(oldestLeft, 1772525667000000 - static_cast<std::int64_t>(c.left - 1) * 1000000);
}

INSTANTIATE_TEST_SUITE_P(Counts, TrimTest,
                         ::testing::Values(TrimCase{999, 999}, TrimCase{1000, 501},
                                           TrimCase{1001, 501}));

// Each mail the trim moves is found and moved through the store's index of
// the two folders: the folders are read once each, not once per mail.
TEST_F(CommandsTest, TheTrimReadsEachFolderOnceNotOncePerMail) {
  const store::EntryId spam = MakeFolder(RootId(), "Spam");
  for (int i = 0; i < 1200; ++i) {
    Deliver(spam, addin_test::Mail("Offer", true, static_cast<unsigned>(i)),
            1772525667000000 - std::int64_t{i} * 1000000);
  }
  std::atomic<int> listings{0};
  store::SetFaultHook([&listings](std::string_view op) {
    listings += op == store::maildir::kListFault;
    return 0;
  });
  Connect();
  store::SetFaultHook(nullptr);
  ASSERT_EQ(ItemCount(spam), 601u);
  EXPECT_LT(listings.load(), 40) << "folder reads while 599 mails were trimmed";
}

// The client's own folders never hold spam: a setting that names one is
// refused at start-up, and the folder keeps every mail.
class StandardFolderAsSpamTest : public CommandsTest,
                                 public ::testing::WithParamInterface<store::StandardFolder> {};

TEST_P(StandardFolderAsSpamTest, IsRefusedAtStartUpAndNothingIsTrimmed) {
  const store::StandardFolder standard = GetParam();
  const std::string name(store::StandardFolderName(standard));
  TRegFunc::WriteRegString(std::string(kProductKey) + "\\Test Profile", "Spam Folder Name", name);
  const store::EntryId folder = StandardId(standard);
  const store::EntryId deleted = StandardId(store::StandardFolder::kDeletedItems);
  for (unsigned i = 0; i < 1000; ++i) Deliver(folder, addin_test::Mail("Kept", false, i));
  if (standard == store::StandardFolder::kInbox) {
    // Mail enough to train: the retrain notice, then not now.
    user.OnModal("frmRetrain", [](vcl::TForm& form) { form.ModalResult = vcl::mrCancel; });
    user.OnModal("frmMessage", [](vcl::TForm& form) { form.ModalResult = vcl::mrCancel; });
  }
  Connect();
  ASSERT_TRUE(Addin()->Connected());
  EXPECT_EQ(ItemCount(folder), 1000u);
  EXPECT_EQ(ItemCount(deleted), standard == store::StandardFolder::kDeletedItems ? 1000u : 0u);
  EXPECT_EQ(g_SpamFolder, nullptr);
  EXPECT_EQ(g_SpamFolderPath, "");
  EXPECT_EQ(TopFoldersNamed(name), 1);  // no second folder of that name
  std::size_t lines = 0;
  for (const std::string& line : errors) lines += line.find("\"" + name + "\"") != std::string::npos;
  EXPECT_EQ(lines, 1u) << ::testing::PrintToString(errors);
  // Spam and Non Spam and the paste still find no spam folder, and say so no more.
  Addin()->IsSpamFolder(g_Inbox);
  EXPECT_EQ(g_SpamFolder, nullptr);
  EXPECT_EQ(errors.size(), lines);
}

INSTANTIATE_TEST_SUITE_P(EachOne, StandardFolderAsSpamTest, ::testing::ValuesIn(store::kStandardFolders),
                         [](const ::testing::TestParamInfo<store::StandardFolder>& info) {
                           std::string name(store::StandardFolderName(info.param));
                           name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                           return name;
                         });

TEST_F(CommandsTest, TheSettingsWindowsRefuseAStandardFolderAsTheSpamFolder) {
  Connect();
  std::vector<std::string> names;
  for (store::StandardFolder f : store::kStandardFolders) names.emplace_back(store::StandardFolderName(f));
  names.push_back("inbox");  // the client's folder names know no case
  names.push_back("SENT ITEMS");
  for (const std::string& name : names) {
    // Settings: the box, the window still open, nothing stored; then Cancel.
    user.OnModal("frmOption", [&](vcl::TForm& form) {
          auto& window = dynamic_cast<TfrmOption&>(form);
          user.Type(window.txtSpamFolderName, name);
          user.Click(window.btnOK);
          EXPECT_TRUE(window.Visible) << name;
          EXPECT_TRUE(window.txtSpamFolderName->Focused()) << name;
          user.Click(window.btnCancel);
        })
        .AnswerBox(name, IDOK);
    EXPECT_TRUE(Click(kSinkSettings));
    EXPECT_EQ(user.PendingSteps(), 0u) << name;
    EXPECT_EQ(SpamFolderName(), "Spam") << name;
    std::string stored;
    TRegFunc::ReadRegString(std::string(kProductKey) + "\\Test Profile", "Spam Folder Name", &stored);
    EXPECT_EQ(stored, "Spam") << name;

    // The first settings, before the first training: the same refusal.
    TfrmSettings2 first(nullptr);
    user.OnModal("frmSettings2", [&](vcl::TForm&) {
          user.Type(first.txtSpamFolderName, name);
          user.Click(first.btnOK);
          EXPECT_TRUE(first.Visible) << name;
          user.CloseBox(&first);
        })
        .AnswerBox(name, IDOK)
        .OnModal("frmMessage", [](vcl::TForm& form) { form.ModalResult = vcl::mrCancel; });
    first.ShowModal();
    EXPECT_EQ(user.PendingSteps(), 0u) << name;
    TRegFunc::ReadRegString(std::string(kProductKey) + "\\Test Profile", "Spam Folder Name", &stored);
    EXPECT_EQ(stored, "Spam") << name;
  }
  ASSERT_EQ(user.Boxes().size(), 2 * names.size());
  EXPECT_EQ(user.Boxes()[0].caption, "Quorvane");
  EXPECT_EQ(user.Boxes()[0].text,
            "\"Deleted Items\" is one of Outlook's own folders and cannot hold spam. Please choose "
            "another folder.");
  // A name of the user's own is taken as before.
  user.OnModal("frmOption", [&](vcl::TForm& form) {
    auto& window = dynamic_cast<TfrmOption&>(form);
    user.Type(window.txtSpamFolderName, std::string("Inbox spam"));
    user.Click(window.btnOK);
  });
  EXPECT_TRUE(Click(kSinkSettings));
  EXPECT_EQ(SpamFolderName(), "Inbox spam");
}

TEST_F(CommandsTest, WithoutAMenuBarNoControlIsMadeAndTheOtherSinksStillListen) {
  ASSERT_EQ(outlook::CreateApplication(app_.Put()), S_OK);
  ASSERT_EQ(app_->ActiveExplorer(explorer_.Put()), S_OK);
  bars_ = office::NewCommandBars();
  ASSERT_EQ(outlook::SetCommandBars(explorer_.Get(), bars_.Get()), S_OK);
  Connect();
  ASSERT_TRUE(Addin()->Connected());
  for (TSinkId sink : {kSinkSpam, kSinkNonSpam, kSinkTraining, kSinkSettings, kSinkHelp, kSinkAbout, kSinkStatistic, kSinkQuorvaneHelp, kSinkPerformance, kSinkReadme}) {
    EXPECT_EQ(Addin()->MenuButton(sink), nullptr) << sink;
    EXPECT_FALSE(Addin()->SinkAdvised(sink)) << sink;
  }
  for (TSinkId sink : {kSinkBeforeItemPaste, kSinkExplorerClose, kSinkDeletedItemAdd, kSinkCommandBarsUpdate}) EXPECT_TRUE(Addin()->SinkAdvised(sink)) << sink;
  EXPECT_TRUE(Logged("Spam button DispEventAdvise failed...!!! InitEvents"));
  EXPECT_TRUE(Logged("ReadMe button DispEventAdvise failed...!!! InitEvents"));
  EXPECT_EQ(errors.size(), 10u);
}

class ContextMenuTest : public CommandsTest {
 protected:
  ComPtr<CommandBar> ContextMenu() {
    ComPtr<CommandBar> bar;
    VARIANT name = com::VariantBstr(u"Context Menu");
    bars_->get_Item(name, bar.Put());
    VariantClear(&name);
    return bar;
  }
};

TEST_F(ContextMenuTest, ButtonsGoWhereTheFirstItemSays) {
  Connect();
  struct Case {
    bool several;
    int position;
  };
  for (const Case& c : {Case{false, 6}, Case{true, 4}}) {
    office::SetContextMenuItems(bars_.Get(), c.several);
    EXPECT_EQ(office::FireUpdate(bars_.Get()), 1);
    ASSERT_NE(Addin()->ContextSpamButton(), nullptr);
    EXPECT_EQ(IndexOf(Addin()->ContextSpamButton()), c.position);
    EXPECT_EQ(IndexOf(Addin()->ContextNonSpamButton()), c.position + 1);
    EXPECT_EQ(CaptionOf(Addin()->ContextSpamButton()), u"Spam");
    EXPECT_EQ(CaptionOf(Addin()->ContextNonSpamButton()), u"Non Spam");
    // Born as disabled as the toolbar buttons.
    EXPECT_FALSE(Enabled(Addin()->ContextSpamButton()));
    EXPECT_TRUE(Addin()->SinkAdvised(kSinkSpamCtx));
    EXPECT_TRUE(Addin()->SinkAdvised(kSinkNonSpamCtx));
  }
}

TEST_F(ContextMenuTest, ASecondUpdateReplacesThePairAheadOfTheFirst) {
  Connect();
  TrainBase();
  Disconnect();
  addin_.Reset();
  Connect();
  office::FireUpdate(bars_.Get());
  ComPtr<_CommandBarButton> first(Addin()->ContextSpamButton());
  office::FireUpdate(bars_.Get());
  ComPtr<_CommandBarButton> second(Addin()->ContextSpamButton());
  ASSERT_NE(first.Get(), second.Get());
  EXPECT_EQ(IndexOf(second.Get()), 6);
  EXPECT_EQ(IndexOf(first.Get()), 8);  // still there, pushed down
  EXPECT_TRUE(Enabled(second.Get()));
  // Only the pair made last answers: the first one's click reaches nobody.
  ShowFolder(RootId());
  EXPECT_TRUE(office::FireClick(first.Get()));
  EXPECT_TRUE(office::FireClick(second.Get()));
}

TEST_F(ContextMenuTest, NothingForOtherFoldersOrOtherMenus) {
  Connect();
  ShowFolder(StandardId(store::StandardFolder::kCalendar));
  office::FireUpdate(bars_.Get());
  EXPECT_EQ(Addin()->ContextSpamButton(), nullptr);

  ShowFolder(StandardId(store::StandardFolder::kInbox));
  // A first item without its accelerator is no item menu.
  ComPtr<CommandBarControls> controls;
  ContextMenu()->get_Controls(controls.Put());
  ComPtr<CommandBarControl> open;
  controls->get_Item(com::VariantI4(1), open.Put());
  BSTR caption = SysAllocString(u"Open");
  open->put_Caption(caption);
  SysFreeString(caption);
  office::FireUpdate(bars_.Get());
  EXPECT_EQ(Addin()->ContextSpamButton(), nullptr);

  // The context menu buried under three more bars is not looked for.
  for (const char16_t* name : {u"A", u"B", u"C"}) {
    ComPtr<CommandBar> bar;
    VARIANT barName = com::VariantBstr(name);
    bars_->Add(barName, com::VariantI4(msoBarTop), com::VariantBool(false), com::VariantBool(true),
               bar.Put());
    VariantClear(&barName);
  }
  office::SetContextMenuItems(bars_.Get(), false);
  office::FireUpdate(bars_.Get());
  EXPECT_EQ(Addin()->ContextSpamButton(), nullptr);
  EXPECT_EQ(errors, std::vector<std::string>());
}

TEST_F(ContextMenuTest, ClicksNeverCancelTheDefaultAction) {
  Connect();
  office::FireUpdate(bars_.Get());
  for (TSinkId sink : {kSinkTraining, kSinkSettings, kSinkHelp, kSinkQuorvaneHelp}) {
    if (sink == kSinkTraining) continue;  // needs the pre-training window
    if (sink == kSinkSettings) user.OnModal([](vcl::TForm& form) { form.ModalResult = vcl::mrCancel; });
    bool cancel = true;
    EXPECT_TRUE(office::FireClick(Addin()->MenuButton(sink), &cancel)) << sink;
    EXPECT_FALSE(cancel) << sink;
  }
}

}  // namespace
