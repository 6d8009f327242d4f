// The client's set-up, its way of finding and loading an add-in, the
// connection calls and the events it raises, checked with the real add-in
// library and with a probe add-in that notes every event it hears.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/addin_finder.h"
#include "host/addin_library.h"
#include "host/explorer_window.h"
#include "host/host_test_support.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "host/probe_addin.h"
#include "host/registry_text.h"
#include "platform/store/profile.h"
#include "platform/vcl/caption_fit.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/screen_user.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/help.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"

namespace fs = std::filesystem;

namespace host {
namespace {

std::string Mail(int n, const std::string& subject) {
  return "From: Sender " + std::to_string(n) + " <sender" + std::to_string(n) +
         "@example.org>\r\nTo: user@example.org\r\nSubject: " + subject +
         "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\nMessage-ID: <m" + std::to_string(n) +
         "@example.org>\r\n\r\nBody of mail " + std::to_string(n) + ".\r\n";
}

using host_test::HostTest;

TEST_F(HostTest, InstallsTheProgramFolderAndRegistersTheAddin) {
  const std::string before = win::RegistryText();
  Installation installation;
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), &installation, &error)) << error;

  EXPECT_EQ(ProgramPath(), kDefaultProgramPath);
  EXPECT_EQ(installation.programPath, kDefaultProgramPath);
  const fs::path program = win::HostPath(kDefaultProgramPath);
  EXPECT_TRUE(fs::is_regular_file(program / "calllogText.hlq"));
  EXPECT_TRUE(fs::is_regular_file(program / "Lang" / "ReTrain.cfg"));
  EXPECT_TRUE(fs::is_regular_file(program / "Lang" / "PreTraining.CFG"));
  EXPECT_TRUE(fs::is_regular_file(installation.libraryPath));
  EXPECT_EQ(fs::path(installation.libraryPath).parent_path(), program);
  const std::string appData =
      ReadString(HKEY_CURRENT_USER, "Volatile Environment", "APPDATA").value_or("?");
  EXPECT_EQ(DataDirectory(), appData + kDataDirectorySuffix);
  EXPECT_TRUE(fs::is_regular_file(fs::path(win::HostPath(DataDirectory())) / "Readme.rtf"));
  // About shows the product key's version.
  EXPECT_EQ(ReadString(HKEY_CURRENT_USER, kProductKey, "Version").value_or(""), ProductVersion());
  EXPECT_STRNE(ProductVersion(), "");

  // The client's entry is the set-up's, and the class chain leads to the
  // installed copy of the library.
  EXPECT_EQ(ReadDword(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\" + kAddinProgId,
                      "LoadBehavior"),
            std::optional<DWORD>(kLoadAtStartup));
  AddinRegistration registration;
  ASSERT_TRUE(FindAddin(kAddinProgId, &registration, &error)) << error;
  EXPECT_EQ(fs::weakly_canonical(registration.serverPath),
            fs::weakly_canonical(installation.libraryPath));
  EXPECT_EQ(registration.threadingModel, "Apartment");
  EXPECT_TRUE(LoadsAtStartup(registration));

  ASSERT_TRUE(Uninstall(&error)) << error;
  EXPECT_EQ(win::RegistryText(), before);
}

TEST_F(HostTest, InstallKeepsTheProgramPathAlreadySet) {
  ASSERT_TRUE(WriteString(HKEY_CURRENT_USER, kProductKey, "Program Path", "D:\\Apps\\QV"));
  std::string error;
  Installation installation;
  ASSERT_TRUE(Install(DefaultInstallSources(), &installation, &error)) << error;
  EXPECT_EQ(installation.programPath, "D:\\Apps\\QV");
  EXPECT_TRUE(fs::is_regular_file(fs::path(win::HostPath("D:\\Apps\\QV")) / "calllogText.hlq"));
  EXPECT_TRUE(Uninstall(&error)) << error;
}

TEST_F(HostTest, InstallReportsAMissingSourceFile) {
  InstallSources sources = DefaultInstallSources();
  sources.sampleSpamFile = dir_ + "/nowhere.hlq";
  std::string error;
  EXPECT_FALSE(Install(sources, nullptr, &error));
  EXPECT_NE(error.find("nowhere.hlq"), std::string::npos) << error;
}

// Each link of the chain from the client's entry to the library, removed.
TEST_F(HostTest, FindingTheAddinNeedsEveryLinkOfTheChain) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  AddinRegistration registration;
  ASSERT_TRUE(FindAddin(kAddinProgId, &registration, &error));
  const std::string classKey = "CLSID\\" + com::GuidToString(registration.clsid);
  const std::string installed = win::RegistryText();

  struct Case {
    HKEY root;
    std::string key;
    const char* expected;
  };
  const Case cases[] = {
      {HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\" + kAddinProgId, "no add-in entry"},
      {HKEY_CLASSES_ROOT, std::string(kAddinProgId) + "\\CLSID", "not a registered ProgID"},
      {HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "no in-process server"},
  };
  for (const Case& c : cases) {
    win::LoadRegistryText(installed);
    ASSERT_EQ(RegDeleteTreeA(c.root, c.key.c_str()), ERROR_SUCCESS) << c.key;
    RegDeleteKeyA(c.root, c.key.c_str());
    error.clear();
    EXPECT_FALSE(FindAddin(kAddinProgId, &registration, &error)) << c.key;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.key << ": " << error;
  }
}

TEST_F(HostTest, LoadsConnectsAndReleasesTheAddin) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  ASSERT_TRUE(client->LoadAddin(kAddinProgId, &error)) << error;
  EXPECT_TRUE(client->AddinConnected());
  EXPECT_EQ(client->CanUnloadNow(), S_FALSE);
  client->Shutdown();
  EXPECT_FALSE(client->AddinConnected());
  EXPECT_EQ(client->CanUnloadNow(), S_OK);
}

// Closing the explorer tears the add-in down unless more than one item
// window is still open; the client's disconnection afterwards always ends it.
TEST_F(HostTest, ClosingTheExplorerEndsTheAddinUnlessItemWindowsStayOpen) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  for (int inspectors : {0, 1, 2}) {
    std::unique_ptr<MailClient> client = MailClient::Open(&error);
    ASSERT_TRUE(client) << error;
    ASSERT_TRUE(client->LoadAddin(kAddinProgId, &error)) << error;
    ASSERT_EQ(client->AddinControls(u"Standard").size(), 3u) << inspectors;
    for (int i = 0; i < inspectors; ++i) ASSERT_TRUE(client->OpenInspector());
    client->CloseExplorer();
    EXPECT_EQ(client->AddinControls(u"Standard").size(), inspectors > 1 ? 3u : 0u) << inspectors;
    client->Shutdown();
    EXPECT_TRUE(client->AddinControls(u"Standard").empty()) << inspectors;
    EXPECT_EQ(client->CanUnloadNow(), S_OK) << inspectors;
  }
}

TEST_F(HostTest, SkipsAnAddinThatDoesNotLoadAtStartup) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  ASSERT_TRUE(WriteDword(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\" + kAddinProgId,
                         "LoadBehavior", 0));
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  EXPECT_FALSE(client->LoadAddin(kAddinProgId, &error));
  EXPECT_TRUE(error.empty()) << error;
  EXPECT_FALSE(client->AddinConnected());
}

class ProbeTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    std::string error;
    std::unique_ptr<AddinLibrary> library = AddinLibrary::Load(QV_PROBE_LIBRARY, &error);
    ASSERT_TRUE(library) << error;
    ASSERT_EQ(library->RegisterServer(), S_OK);
    ASSERT_TRUE(WriteDword(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\" + probe::kProgId,
                           "LoadBehavior", kLoadAtStartup));
    DeleteValue(HKEY_CURRENT_USER, probe::kNotesKey, probe::kNotesValue);
  }
  // The notes since the last call.
  std::string TakeNotes() {
    std::string notes =
        ReadString(HKEY_CURRENT_USER, probe::kNotesKey, probe::kNotesValue).value_or("");
    DeleteValue(HKEY_CURRENT_USER, probe::kNotesKey, probe::kNotesValue);
    return notes;
  }
};

TEST_F(ProbeTest, TheClientsEventsReachTheAddinOnTheUserInterfaceThread) {
  std::string error;
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  store::EntryId work;
  store::FolderInfo info;
  ASSERT_TRUE(client->store().CreateFolder(client->store().topFolderId(), "Work", &info).ok());
  for (int i = 1; i <= 3; ++i) {
    ASSERT_TRUE(client->store()
                    .Deliver(client->store().StandardFolderId(store::StandardFolder::kInbox),
                             Mail(i, "hello"), store::DeliverOptions{}, nullptr)
                    .ok());
  }
  RunUiTasks();

  ASSERT_TRUE(client->LoadAddin(probe::kProgId, &error)) << error;
  EXPECT_EQ(TakeNotes(), "OnConnection1@ui;OnStartupComplete@ui;");

  std::vector<com::ComPtr<CommandBarControl>> mine = client->AddinControls(u"Standard");
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_TRUE(client->Click(mine[0].Get()));
  EXPECT_EQ(TakeNotes(), "Click@ui;");

  EXPECT_EQ(client->ContextMenuUpdate(false), 1);
  EXPECT_EQ(TakeNotes(), "OnUpdate@ui;");

  ASSERT_TRUE(client->ShowFolder("Inbox"));
  EXPECT_EQ(TakeNotes(), "OnUpdate@ui;");
  EXPECT_EQ(client->SelectAll(), 3);
  ASSERT_TRUE(client->PasteInto("Work"));
  EXPECT_EQ(TakeNotes(), "BeforeItemPaste@ui;");
  std::size_t moved = 0;
  ASSERT_TRUE(client->store().CountItems(client->FolderId("Work"), &moved).ok());
  EXPECT_EQ(moved, 3u);

  ASSERT_TRUE(client->ShowFolder("Work"));
  TakeNotes();
  EXPECT_EQ(client->SelectAll(), 3);
  ASSERT_TRUE(client->DeleteSelection());
  EXPECT_EQ(TakeNotes(), "ItemAdd@ui;ItemAdd@ui;ItemAdd@ui;");

  EXPECT_EQ(client->CanUnloadNow(), S_FALSE);
  client->Shutdown();
  EXPECT_EQ(TakeNotes(), "Close@ui;OnBeginShutdown@ui;OnDisconnection0@ui;");
  EXPECT_EQ(client->CanUnloadNow(), S_OK);
  EXPECT_TRUE(client->AddinControls(u"Standard").empty());
}

TEST_F(ProbeTest, TheExplorerWindowShowsTheAddinsControlsAndMovesMail) {
  std::string error;
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  store::FolderInfo info;
  ASSERT_TRUE(client->store().CreateFolder(client->store().topFolderId(), "Work", &info).ok());
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(client->DeliverNewMail(Mail(i, "note " + std::to_string(i)), nullptr, &error));
  }
  RunUiTasks();
  ASSERT_TRUE(client->LoadAddin(probe::kProgId, &error)) << error;
  TakeNotes();

  ExplorerWindow window(*client);
  window.Show();
  RunUiTasks();
  EXPECT_EQ(TakeNotes(), "OnUpdate@ui;");  // the window opened the Inbox
  std::vector<std::u16string> toolbar = window.ToolbarCaptions();
  EXPECT_NE(std::find(toolbar.begin(), toolbar.end(), probe::kButtonCaption), toolbar.end());
  std::vector<std::string> folders = window.FolderPaths();
  EXPECT_NE(std::find(folders.begin(), folders.end(), "Work"), folders.end());
  EXPECT_NE(std::find(folders.begin(), folders.end(), "Deleted Items"), folders.end());
  EXPECT_EQ(window.ItemRows(), 4);

  ASSERT_TRUE(window.ClickToolbar(probe::kButtonCaption));
  EXPECT_EQ(TakeNotes(), "Click@ui;");

  window.SetChecked(0, true);
  window.SetChecked(2, true);
  std::vector<std::u16string> menu = window.OpenContextMenu();
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu[0], u"Open Selected Items");
  EXPECT_EQ(TakeNotes(), "OnUpdate@ui;");

  // A picture for a person to look at the layout.
  if (const char* artifacts = std::getenv("QV_ARTIFACT_DIR")) {
    window.form().GrabToPng(std::string(artifacts) + "/host_explorer_window.png");
  }
  window.Cut();
  window.OpenFolder("Work");
  window.PasteInto("Work");
  // Work shown, then the Inbox again, where the paste is dragged from.
  EXPECT_EQ(TakeNotes(), "OnUpdate@ui;OnUpdate@ui;BeforeItemPaste@ui;");
  std::size_t inWork = 0, inInbox = 0;
  ASSERT_TRUE(client->store().CountItems(client->FolderId("Work"), &inWork).ok());
  ASSERT_TRUE(client->store().CountItems(client->FolderId("Inbox"), &inInbox).ok());
  EXPECT_EQ(inWork, 2u);
  EXPECT_EQ(inInbox, 2u);
  EXPECT_EQ(window.ItemRows(), 2);  // the Inbox, where the paste came from

  // The client's own Delete on its toolbar.
  window.SetChecked(1, true);
  ASSERT_TRUE(window.ClickToolbar(u"Delete"));
  EXPECT_EQ(TakeNotes(), "ItemAdd@ui;");
  EXPECT_EQ(window.ItemRows(), 1);

  client->Shutdown();
  RunUiTasks();
  EXPECT_EQ(client->CanUnloadNow(), S_OK);
}

std::vector<std::u16string> CaptionsOf(const std::vector<vcl::TControl*>& controls) {
  std::vector<std::u16string> captions;
  for (vcl::TControl* c : controls) captions.push_back(c->Caption);
  return captions;
}

vcl::TControl* Captioned(const std::vector<vcl::TControl*>& controls, const std::u16string& caption) {
  for (vcl::TControl* c : controls) {
    if (std::u16string(c->Caption) == caption) return c;
  }
  return nullptr;
}

// A person clicks every command of the explorer with the add-in loaded: each
// item of each menu, each toolbar button and each context-menu entry, each
// through its own widget's action.
TEST_F(HostTest, EveryMenuItemToolbarButtonAndContextEntryCanBeClicked) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(client->DeliverNewMail(Mail(i, "note"), nullptr, &error));
  RunUiTasks();
  ASSERT_TRUE(client->LoadAddin(kAddinProgId, &error)) << error;
  ExplorerWindow window(*client);
  window.Show();
  RunUiTasks();
  vcl::ScriptedUser person;  // closes the windows the commands open, noting each
  win::ClearRecordedHelpRequests();
  auto press = [](vcl::TControl* control) {
    const bool pressed = vcl::ScreenUser::Press(control);
    vcl::ProcessMessages();
    RunUiTasks();
    return pressed;
  };
  int clicked = 0;

  // The menu bar's menus and their items, found again by caption after each
  // click: the add-in's commands rebuild them.
  auto itemsOf = [](vcl::TMenuItem* menu) {
    std::vector<std::u16string> captions;
    for (int i = 0; menu && i < menu->Count(); ++i) {
      if (menu->Items(i)->Caption() != u"-") captions.push_back(menu->Items(i)->Caption());
    }
    return captions;
  };
  auto find = [](vcl::TMenuItem* menu, const std::u16string& caption) -> vcl::TMenuItem* {
    for (int i = 0; menu && i < menu->Count(); ++i) {
      if (menu->Items(i)->Caption() == caption) return menu->Items(i);
    }
    return nullptr;
  };
  const std::vector<std::u16string> menus = itemsOf(window.MenuBar().Items);
  ASSERT_GE(menus.size(), 7u);
  for (const std::u16string& menu : menus) {
    const std::vector<std::u16string> items = itemsOf(find(window.MenuBar().Items, menu));
    EXPECT_FALSE(items.empty()) << win::Utf16ToUtf8(menu);
    for (const std::u16string& item : items) {
      SCOPED_TRACE(win::Utf16ToUtf8(menu + u" > " + item));
      vcl::TMenuItem* entry = find(find(window.MenuBar().Items, menu), item);
      ASSERT_NE(entry, nullptr);
      if (!entry->Enabled) continue;
      ASSERT_TRUE(entry->Click());
      vcl::ProcessMessages();
      RunUiTasks();
      ++clicked;
    }
  }

  for (const std::u16string& caption : CaptionsOf(window.ToolbarButtons())) {
    SCOPED_TRACE(win::Utf16ToUtf8(caption));
    vcl::TControl* button = Captioned(window.ToolbarButtons(), caption);
    ASSERT_NE(button, nullptr);
    if (!button->Enabled) continue;
    ASSERT_TRUE(press(button));
    ++clicked;
  }

  window.OpenFolder("Inbox");
  window.SetChecked(0, true);
  for (const std::u16string& caption : window.OpenContextMenu()) {
    SCOPED_TRACE(win::Utf16ToUtf8(caption));
    window.SetChecked(0, true);
    window.OpenContextMenu();
    vcl::TMenuItem* entry = nullptr;
    for (int i = 0; i < window.ContextMenu().Items->Count(); ++i) {
      if (WithoutAccessKey(window.ContextMenu().Items->Items(i)->Caption()) == caption) {
        entry = window.ContextMenu().Items->Items(i);
      }
    }
    ASSERT_NE(entry, nullptr);
    if (!entry->Enabled) continue;
    ASSERT_TRUE(window.ClickDropDown(caption));
    vcl::ProcessMessages();
    ++clicked;
    EXPECT_FALSE(window.ContextMenu().Showing());  // the menu went with the click
  }

  EXPECT_GE(clicked, 30);
  // The add-in's commands did what they do: their windows opened, help was asked.
  std::string forms;
  for (const std::string& p : person.Problems()) forms += p + "\n";
  for (const char* name : {"frmAbout", "frmOption", "frmPreTraining"}) {
    EXPECT_NE(forms.find(std::string("modal form ") + name), std::string::npos) << name << " in\n" << forms;
  }
  bool readmeShown = false;
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    readmeShown = readmeShown || (vcl::Screen->Forms(i)->Visible && vcl::Screen->Forms(i)->Caption == u"Readme.txt");
  }
  EXPECT_TRUE(readmeShown);
  EXPECT_FALSE(win::RecordedHelpRequests().empty());
  client->Shutdown();
  RunUiTasks();
}

// The explorer as a person sees it with the add-in loaded: the bars, the
// folders and mails with long and Chinese, Japanese and Korean subjects.
TEST_F(HostTest, EveryCaptionOfTheExplorerFits) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  store::FolderInfo info;
  ASSERT_TRUE(client->store()
                  .CreateFolder(client->store().topFolderId(), "Projects of the year with a long name", &info)
                  .ok());
  const std::string subjects[] = {
      "Q&A: " + std::string(200, 'x') + " and the rest of a very long subject line",
      "=?UTF-8?B?" "5Lya6K6u57qq6KaBIOS8muitsOOBruOBiuefpeOCieOBmyDtmozsnZgg7JWI64K0?=",
      "Short"};
  int n = 0;
  for (const std::string& subject : subjects) ASSERT_TRUE(client->DeliverNewMail(Mail(++n, subject), nullptr, &error));
  RunUiTasks();
  ASSERT_TRUE(client->LoadAddin(kAddinProgId, &error)) << error;
  ExplorerWindow window(*client);
  window.Show();
  RunUiTasks();
  vcl::ProcessMessages();
  if (const char* artifacts = std::getenv("QV_ARTIFACT_DIR")) {
    window.form().GrabToPng(std::string(artifacts) + "/host_explorer_captions.png");
  }
  std::string cut;
  for (const std::string& line : vcl::CutTexts(window.form())) cut += line + "\n";
  EXPECT_EQ(cut, "");
  client->Shutdown();
  RunUiTasks();
}

TEST_F(HostTest, NewMailIsAnnouncedOnTheUserInterfaceThread) {
  std::string error;
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  std::vector<std::pair<store::EntryId, bool>> heard;
  std::uint32_t connection = 0;
  ASSERT_TRUE(client->store()
                  .AdviseNewMail([&](const store::NewMailEvent& e) {
                    heard.emplace_back(e.id, win::IsUiThread());
                  },
                                 &connection)
                  .ok());
  store::EntryId id;
  ASSERT_TRUE(client->DeliverNewMail(Mail(7, "new"), &id, &error)) << error;
  EXPECT_TRUE(heard.empty());  // posted, not called from inside the delivery
  RunUiTasks();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].first, id);
  EXPECT_TRUE(heard[0].second);
  client->store().UnadviseNewMail(connection);
}

}  // namespace
}  // namespace host
