// Start-up and teardown of the add-in in the mail client.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "addin/addin_test_support.h"
#include "mail/ol_ext_func.h"
#include "services/common.h"
#include "training/training_status.h"

namespace {

using addin_test::AddinClientTest;
using com::ComPtr;

class StartupTest : public AddinClientTest {
 protected:
  // The add-in's popup on the menu bar, or null.
  ComPtr<CommandBarControl> AddinPopup() {
    ComPtr<CommandBar> menuBar;
    bars_->get_ActiveMenuBar(menuBar.Put());
    ComPtr<CommandBarControls> controls;
    menuBar->get_Controls(controls.Put());
    ComPtr<CommandBarControl> control;
    VARIANT caption = com::VariantBstr(u"&Quorvane");
    controls->get_Item(caption, control.Put());
    VariantClear(&caption);
    return control;
  }
};

TEST_F(StartupTest, BuildsTheControlsAdvisesTheSinksAndFindsTheSpamFolder) {
  Connect();
  TOLQuorVaneImpl* addin = Addin();
  ASSERT_TRUE(addin->Connected());
  EXPECT_EQ(g_InboxPath, "Personal Folders\\Inbox");
  ASSERT_NE(g_SpamFolder, nullptr);
  EXPECT_EQ(g_SpamFolderPath, "Personal Folders\\Spam");
  ASSERT_NE(g_StoreRoot, nullptr);
  ASSERT_NE(g_OLExtFunc, nullptr);
  EXPECT_EQ(g_HelpPath, "C:\\QV\\Program\\Quorvane.hlp");
  EXPECT_EQ(g_DBDir, "C:\\QV\\Data\\Test Profile\\DB\\");
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() + "/drive/QV/Data/Test Profile/Log"));
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() + "/drive/QV/Data/Test Profile/DB"));

  // The popup sits before the sixth menu and holds its six items in order.
  ComPtr<CommandBarControl> popup = AddinPopup();
  ASSERT_TRUE(popup);
  EXPECT_EQ(IndexOf(popup.Get()), 6);
  struct Item {
    TSinkId sink;
    const char16_t* caption;
    int index;
    bool enabled;
  };
  const Item items[] = {{kSinkSettings, u"&Settings...", 1, true},
                        {kSinkTraining, u"&Training...", 2, true},
                        {kSinkStatistic, u"Performance", 3, false},
                        {kSinkHelp, u"&Help", 4, true},
                        {kSinkReadme, u"&Readme", 5, true},
                        {kSinkAbout, u"&About Quorvane", 6, true}};
  for (const Item& item : items) {
    _CommandBarButton* button = addin->MenuButton(item.sink);
    ASSERT_NE(button, nullptr) << item.sink;
    EXPECT_EQ(CaptionOf(button), item.caption);
    EXPECT_EQ(IndexOf(button), item.index);
    EXPECT_EQ(Enabled(button), item.enabled) << item.sink;
  }
  // The help item inside the menu bar's eighth popup, at the second place.
  EXPECT_EQ(CaptionOf(addin->MenuButton(kSinkQuorvaneHelp)), u"Quorvane &Help");
  EXPECT_EQ(IndexOf(addin->MenuButton(kSinkQuorvaneHelp)), 2);
  // Three toolbar buttons, born disabled, with the help file.
  for (TSinkId sink : {kSinkSpam, kSinkNonSpam, kSinkPerformance}) {
    _CommandBarButton* button = addin->MenuButton(sink);
    ASSERT_NE(button, nullptr) << sink;
    EXPECT_FALSE(Enabled(button)) << sink;
    BSTR help = nullptr;
    ASSERT_EQ(button->get_HelpFile(&help), S_OK);
    EXPECT_EQ(com::Utf8FromBstr(help), "C:\\QV\\Program\\Quorvane.hlp");
    SysFreeString(help);
  }
  int context = 0;
  addin->MenuButton(kSinkPerformance)->get_HelpContextId(&context);
  EXPECT_EQ(context, 12);
  // Every sink but the two context buttons' is advised.
  for (int sink = kSinkSpam; sink <= kSinkReadme; ++sink) {
    EXPECT_EQ(addin->SinkAdvised(sink), sink != kSinkSpamCtx && sink != kSinkNonSpamCtx) << sink;
  }
  EXPECT_EQ(errors, std::vector<std::string>());
}

TEST_F(StartupTest, WithoutAProfileNameTheAddinStaysInactive) {
  // The session cannot read the profile's name.
  store::SetFaultHook([](std::string_view op) -> std::int32_t {
    return op == "GetStatusTable" ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  Connect();
  store::SetFaultHook(nullptr);
  EXPECT_FALSE(Addin()->InitSucceeded());
  EXPECT_FALSE(Addin()->Connected());
  EXPECT_FALSE(AddinPopup());
  EXPECT_EQ(g_Common, nullptr);
  EXPECT_EQ(g_SBaseFunc, nullptr);
  EXPECT_EQ(g_TrainingStatus, nullptr);
  // Closing the explorer or disconnecting changes nothing.
  EXPECT_EQ(explorer_->Close(), S_OK);
  EXPECT_EQ(addin_->OnDisconnection(kDisconnectUserClosed, nullptr), S_OK);
  EXPECT_TRUE(user.Boxes().empty());
}

TEST_F(StartupTest, ATrainedBaseEnablesTheFilterControls) {
  Connect();
  TrainBase();
  Disconnect();
  addin_.Reset();
  Connect();
  for (TSinkId sink : {kSinkSpam, kSinkNonSpam, kSinkPerformance, kSinkStatistic}) EXPECT_TRUE(Enabled(Addin()->MenuButton(sink))) << sink;
  EXPECT_EQ(user.Problems(), std::vector<std::string>());
}

TEST_F(StartupTest, ConnectedAfterStartupStartsAtOnceAndOnlyOnce) {
  ASSERT_EQ(outlook::CreateApplication(app_.Put()), S_OK);
  ASSERT_EQ(app_->ActiveExplorer(explorer_.Put()), S_OK);
  bars_ = office::NewExplorerCommandBars();
  ASSERT_EQ(outlook::SetCommandBars(explorer_.Get(), bars_.Get()), S_OK);
  ASSERT_EQ(TOLQuorVaneImpl::CreateInstance(nullptr, IID__IDTExtensibility2, addin_.PutVoid()), S_OK);
  ASSERT_EQ(addin_->OnConnection(app_.Get(), kConnectAfterStartup, nullptr, nullptr), S_OK);
  EXPECT_TRUE(Addin()->Connected());
  EXPECT_EQ(addin_->OnStartupComplete(nullptr), S_OK);
  // One popup only.
  ComPtr<CommandBar> menuBar;
  bars_->get_ActiveMenuBar(menuBar.Put());
  ComPtr<CommandBarControls> controls;
  menuBar->get_Controls(controls.Put());
  int count = 0;
  controls->get_Count(&count);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(addin_->OnBeginShutdown(nullptr), E_NOTIMPL);
  EXPECT_TRUE(Addin()->Connected());
}

TEST_F(StartupTest, TheLastExplorerClosingTearsDownOnce) {
  Connect();
  ComPtr<_Explorer> second;
  ASSERT_EQ(outlook::OpenExplorer(app_.Get(), second.Put()), S_OK);
  ASSERT_EQ(explorer_->Close(), S_OK);
  EXPECT_TRUE(Addin()->Connected());  // another explorer is still open
  ASSERT_EQ(second->Close(), S_OK);
  EXPECT_TRUE(Addin()->Connected());  // the sink is on the first explorer only

  // With one explorer and two item windows open nothing happens either.
  Disconnect();
  addin_.Reset();
  app_.Reset();
  Connect();
  ASSERT_EQ(outlook::OpenInspector(app_.Get()), S_OK);
  ASSERT_EQ(outlook::OpenInspector(app_.Get()), S_OK);
  ComPtr<CommandBarControl> popup = AddinPopup();
  ASSERT_TRUE(popup);
  ASSERT_EQ(explorer_->Close(), S_OK);
  EXPECT_TRUE(Addin()->Connected());
  ASSERT_EQ(outlook::CloseInspector(app_.Get()), S_OK);
  ASSERT_EQ(explorer_->Close(), S_OK);
  EXPECT_FALSE(Addin()->Connected());
  EXPECT_FALSE(Addin()->InitSucceeded());
  EXPECT_EQ(IndexOf(popup.Get()), 0);  // deleted
  for (int sink = kSinkSpam; sink <= kSinkReadme; ++sink)
    EXPECT_FALSE(Addin()->SinkAdvised(sink)) << sink;
  EXPECT_EQ(g_Common, nullptr);
  EXPECT_EQ(g_SpamFolder, nullptr);
  EXPECT_EQ(g_NameSpace, nullptr);
  EXPECT_EQ(g_BtnSpam, nullptr);
  EXPECT_EQ(g_InboxPath, "");
  // The following disconnection does nothing more.
  EXPECT_EQ(addin_->OnDisconnection(kDisconnectUserClosed, nullptr), S_OK);
  EXPECT_EQ(errors, std::vector<std::string>());
}

TEST_F(StartupTest, AConnectionThatFailedHalfWayIsReleasedWhole) {
  // No Deleted Items: connecting stops after the Inbox and the store root.
  int calls = 0;
  store::SetFaultHook([&calls](std::string_view op) -> std::int32_t {
    if (op != "GetDefaultFolder") return 0;
    return ++calls == 2 ? static_cast<std::int32_t>(E_FAIL) : 0;
  });
  Connect();
  store::SetFaultHook(nullptr);
  EXPECT_TRUE(Addin()->InitSucceeded());
  EXPECT_FALSE(Addin()->Connected());
  EXPECT_NE(g_Inbox, nullptr);
  EXPECT_FALSE(Addin()->SinkAdvised(kSinkExplorerClose));
  // A further start-up call builds nothing twice.
  TCommon* services = g_Common;
  ASSERT_EQ(addin_->OnStartupComplete(nullptr), S_OK);
  EXPECT_EQ(g_Common, services);
  EXPECT_FALSE(Addin()->Connected());
  Disconnect();
  EXPECT_FALSE(Addin()->InitSucceeded());
  EXPECT_EQ(g_Inbox, nullptr);
  EXPECT_EQ(g_StoreRoot, nullptr);
  EXPECT_EQ(g_NameSpace, nullptr);
  EXPECT_EQ(g_Common, nullptr);
}

TEST_F(StartupTest, TeardownWaitsForARunningTraining) {
  Connect();
  TOLQuorVaneImpl* addin = Addin();
  // Too little mail: the run ends on its own with its notice, disabling
  // the filter buttons.
  user.AnswerBox(IDOK);
  ASSERT_NE(addin->StartTrainingThread(), nullptr);
  Disconnect();
  EXPECT_TRUE(addin->TrainingFinished());
  EXPECT_FALSE(addin->TrainingRunning());
  EXPECT_FALSE(addin->InitSucceeded());
  EXPECT_EQ(g_TrainingStatus, nullptr);
  win::RunPendingUiTasks();  // what the run asked for finds nothing left to switch
}

TEST_F(StartupTest, AThreadThatCannotStartLeavesTrainingPossible) {
  Connect();
  TOLQuorVaneImpl* addin = Addin();
  win::SetThreadFault([](LPTHREAD_START_ROUTINE) -> DWORD { return 8; });
  user.AnswerBox("Unable to create thread", IDOK);
  EXPECT_EQ(addin->StartTrainingThread(), nullptr);
  win::SetThreadFault(nullptr);
  ASSERT_EQ(user.Boxes().size(), 1u);
  EXPECT_EQ(user.Boxes()[0].text, "Unable to create thread...!!!!");
  EXPECT_EQ(user.Boxes()[0].caption, "TrainingThread");
  EXPECT_FALSE(addin->TrainingRunning());
  EXPECT_TRUE(addin->TrainingFinished());
  Disconnect();  // does not wait for a thread that never started
  EXPECT_FALSE(addin->InitSucceeded());
}

TEST_F(StartupTest, TheTrainingThreadsWishesAreAppliedOnTheInterfaceThread) {
  Connect();
  TOLQuorVaneImpl* addin = Addin();
  std::thread worker([addin] { addin->EnablePerformance(true); });
  worker.join();
  EXPECT_FALSE(Enabled(addin->MenuButton(kSinkPerformance)));
  EXPECT_FALSE(Enabled(addin->MenuButton(kSinkStatistic)));
  win::RunPendingUiTasks();
  EXPECT_TRUE(Enabled(addin->MenuButton(kSinkPerformance)));
  EXPECT_TRUE(Enabled(addin->MenuButton(kSinkStatistic)));
  addin->EnablePerformance(false);  // on this thread: at once
  EXPECT_FALSE(Enabled(addin->MenuButton(kSinkPerformance)));
}

// The run only reports; the add-in switches its controls itself, on this
// thread, once it sees that the run has ended.
TEST_F(StartupTest, ARunsOutcomeIsAppliedToTheControlsByTheAddin) {
  Connect();
  TOLQuorVaneImpl* addin = Addin();
  for (int sink : {kSinkSpam, kSinkNonSpam, kSinkPerformance, kSinkStatistic})
    ASSERT_FALSE(Enabled(addin->MenuButton(sink))) << sink;
  // Mail enough to train, outside the Inbox so the filter does not see it come.
  const store::EntryId work = MakeFolder(RootId(), "Work");
  store::EntryId spam;
  std::vector<store::FolderInfo> top;
  ASSERT_TRUE(store_->ListFolders(RootId(), &top).ok());
  for (const store::FolderInfo& f : top) {
    if (f.name == "Spam") spam = f.id;
  }
  for (unsigned i = 0; i < 100; ++i) {
    Deliver(work, addin_test::Mail("Notes " + std::to_string(i), false, i), 1772525667000000 + i);
    Deliver(spam, addin_test::Mail("Offer " + std::to_string(i), true, 500 + i),
            1772525667000000 + 1000 + i);
  }
  g_TrainingStatus->nonSpamToUse = g_TrainingStatus->nonSpamAvailable = 100;
  g_TrainingStatus->spamToUse = g_TrainingStatus->spamAvailable = 100;
  ASSERT_NE(addin->StartTrainingThread(), nullptr);
  while (!addin->TrainingFinished()) Sleep(5);
  EXPECT_EQ(ReadTrainingState(*g_TrainingStatus), tsCompleted);
  EXPECT_FALSE(Enabled(addin->MenuButton(kSinkSpam)));  // nothing switched from the run's thread
  ASSERT_TRUE(vcl::PumpUntil([&] { return Enabled(addin->MenuButton(kSinkSpam)); }));
  for (int sink : {kSinkSpam, kSinkNonSpam, kSinkPerformance, kSinkStatistic})
    EXPECT_TRUE(Enabled(addin->MenuButton(sink))) << sink;

  // A run that fails takes the Spam and Non Spam buttons away, not Performance.
  user.AnswerBox(IDOK);  // too few non-spam mails
  g_TrainingStatus->nonSpamToUse = 50;
  ASSERT_NE(addin->StartTrainingThread(), nullptr);
  ASSERT_TRUE(vcl::PumpUntil([&] { return !Enabled(addin->MenuButton(kSinkSpam)); }));
  EXPECT_EQ(g_TrainingStatus->controls.load(), tcDisableSpamButtons);
  EXPECT_FALSE(Enabled(addin->MenuButton(kSinkNonSpam)));
  EXPECT_TRUE(Enabled(addin->MenuButton(kSinkPerformance)));
  EXPECT_TRUE(Enabled(addin->MenuButton(kSinkStatistic)));
}

TEST_F(StartupTest, LateBoundConnectionReachesTheAddin) {
  ASSERT_EQ(outlook::CreateApplication(app_.Put()), S_OK);
  ASSERT_EQ(app_->ActiveExplorer(explorer_.Put()), S_OK);
  bars_ = office::NewExplorerCommandBars();
  ASSERT_EQ(outlook::SetCommandBars(explorer_.Get(), bars_.Get()), S_OK);
  ASSERT_EQ(TOLQuorVaneImpl::CreateInstance(nullptr, IID__IDTExtensibility2, addin_.PutVoid()), S_OK);
  ComPtr<IDispatch> dispatch = addin_.As<IDispatch>();
  VARIANT args[4] = {com::VariantEmpty(), com::VariantEmpty(), com::VariantI4(kConnectAfterStartup),
                     com::VariantDispatch(app_.Get())};
  DISPPARAMS params{args, nullptr, 4, 0};
  EXPECT_EQ(dispatch->Invoke(kDispidOnConnection, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr,
                             nullptr, nullptr),
            S_OK);
  VariantClear(&args[3]);
  EXPECT_TRUE(Addin()->Connected());
  VARIANT remove[2] = {com::VariantEmpty(), com::VariantI4(kDisconnectUserClosed)};
  DISPPARAMS disconnect{remove, nullptr, 2, 0};
  EXPECT_EQ(dispatch->Invoke(kDispidOnDisconnection, IID_NULL, 0, DISPATCH_METHOD, &disconnect,
                             nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_FALSE(Addin()->Connected());
  EXPECT_EQ(Addin()->Application(), nullptr);
}

std::size_t LinesWith(const std::vector<std::string>& lines, const std::string& part) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.find(part) != std::string::npos;
  return n;
}

TEST_F(StartupTest, AStartUpThatFailsIsSwallowedAndLeavesOneErrorLine) {
  ASSERT_EQ(outlook::CreateApplication(app_.Put()), S_OK);
  ASSERT_EQ(app_->ActiveExplorer(explorer_.Put()), S_OK);
  bars_ = office::NewExplorerCommandBars();
  ASSERT_EQ(outlook::SetCommandBars(explorer_.Get(), bars_.Get()), S_OK);
  // Connected while the client runs, the add-in starts in OnConnection;
  // at the client's start, in OnStartupComplete.
  for (AddInConnectMode mode : {kConnectAfterStartup, kConnectAtStartup}) {
    errors.clear();
    // No Deleted Items: connecting to the client throws half way.
    int calls = 0;
    store::SetFaultHook([&calls](std::string_view op) -> std::int32_t {
      if (op != "GetDefaultFolder") return 0;
      return ++calls == 2 ? static_cast<std::int32_t>(E_FAIL) : 0;
    });
    ASSERT_EQ(TOLQuorVaneImpl::CreateInstance(nullptr, IID__IDTExtensibility2, addin_.PutVoid()),
              S_OK);
    EXPECT_EQ(addin_->OnConnection(app_.Get(), mode, nullptr, nullptr), S_OK) << mode;
    EXPECT_EQ(addin_->OnStartupComplete(nullptr), S_OK) << mode;
    store::SetFaultHook(nullptr);
    EXPECT_TRUE(Addin()->InitSucceeded()) << mode;
    EXPECT_FALSE(Addin()->Connected()) << mode;
    EXPECT_EQ(LinesWith(errors, "StartUp - Exception Error Raised..."), 1u)
        << mode << ::testing::PrintToString(errors);
    EXPECT_EQ(LinesWith(errors, "no deleted items"), 1u) << mode;
    EXPECT_EQ(addin_->OnDisconnection(kDisconnectHostShutdown, nullptr), S_OK);
    EXPECT_FALSE(Addin()->InitSucceeded()) << mode;
    addin_.Reset();
  }
}

TEST_F(StartupTest, ATeardownThatFailsIsSwallowedLoggedAndCanBeTriedAgain) {
  Connect();
  ASSERT_TRUE(Addin()->Connected());
  errors.clear();
  TOLQuorVaneImpl::SetReleaseFault([] { throw std::runtime_error("injected"); });
  EXPECT_EQ(addin_->OnDisconnection(kDisconnectHostShutdown, nullptr), S_OK);
  TOLQuorVaneImpl::SetReleaseFault(nullptr);
  EXPECT_EQ(LinesWith(errors, "OnDisconnection - Exception Error Raised..."), 1u)
      << ::testing::PrintToString(errors);
  EXPECT_EQ(errors.size(), 1u);
  // Nothing was released yet; the next disconnection does it.
  EXPECT_TRUE(Addin()->InitSucceeded());
  EXPECT_NE(g_Common, nullptr);
  EXPECT_EQ(addin_->OnDisconnection(kDisconnectHostShutdown, nullptr), S_OK);
  EXPECT_FALSE(Addin()->InitSucceeded());
  EXPECT_EQ(g_Common, nullptr);
  EXPECT_EQ(errors.size(), 1u);
}

// A control whose advise someone else ended: its failed unadvise is logged
// with its own line, and the teardown still deletes every control.
struct FailedUnadviseCase {
  TSinkId sink;
  const char* line;
};

class FailedUnadviseTest : public StartupTest,
                           public ::testing::WithParamInterface<FailedUnadviseCase> {};

TEST_P(FailedUnadviseTest, IsLoggedOnceAndTheTeardownGoesOn) {
  Connect();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(Addin()
                ->MenuButton(GetParam().sink)
                ->QueryInterface(IID_IConnectionPointContainer, container.PutVoid()),
            S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__CommandBarButtonEvents, point.Put()), S_OK);
  // The add-in's is the only advise on the control: one of the first cookies.
  int ended = 0;
  for (DWORD cookie = 0; cookie < 8; ++cookie) ended += point->Unadvise(cookie) == S_OK;
  ASSERT_EQ(ended, 1);
  point.Reset();
  container.Reset();
  errors.clear();
  Disconnect();
  EXPECT_EQ(errors, std::vector<std::string>{GetParam().line});
  EXPECT_FALSE(AddinPopup());
  EXPECT_FALSE(Addin()->InitSucceeded());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, FailedUnadviseTest,
    ::testing::Values(
        FailedUnadviseCase{kSinkSpam,
                           "Spam button DispEventUnadvise failed...!!! Outlook - OnDisconnection"},
        FailedUnadviseCase{
            kSinkPerformance,
            "Performance button DispEventUnadvise failed...!!! Outlook - OnDisconnection"},
        FailedUnadviseCase{kSinkReadme,
                           "About button DispEventUnadvise failed...!!! Outlook - OnDisconnection"},
        FailedUnadviseCase{
            kSinkQuorvaneHelp,
            "Quorvane Help button DispEventUnadvise failed...!!! Outlook - OnDisconnection"}));

}  // namespace
