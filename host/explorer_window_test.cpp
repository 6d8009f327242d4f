// The explorer window as a person meets it, under a real platform plugin:
// mouse clicks, drags and keys go through the platform's event path to the
// window under the pointer, and the add-in (a probe that notes every event,
// or the real one) sees what the client's explorer tells it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "host/addin_library.h"
#include "host/explorer_folder_tree.h"
#include "host/explorer_window.h"
#include "host/host_test_support.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "host/probe_addin.h"
#include "host/registry_text.h"
#include "host/scripted_run.h"
#include "platform/office/explorer_bars.h"
#include "platform/store/fault.h"
#include "platform/store/profile.h"
#include "platform/vcl/caption_fit.h"
#include "platform/vcl/dispatcher.h"
#include "platform/vcl/screen_input.h"
#include "platform/vcl/screen_user.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/paths.h"
#include "platform/win/wide.h"
#include "services/record_log_format.h"

namespace fs = std::filesystem;

namespace host {
namespace {

namespace input = vcl::input;

// Mails n minutes past ten, so that the list's newest-first order is known.
std::string Mail(int n, const std::string& subject, const std::string& body = "The minutes.") {
  return "From: Sender " + std::to_string(n) + " <s" + std::to_string(n) + "@example.org>\r\n"
         "To: user@example.org\r\nSubject: " + subject + "\r\nDate: Mon, 7 Dec 2026 10:" +
         (n < 10 ? "0" : "") + std::to_string(n) + ":00 +0000\r\nMessage-ID: <e" + std::to_string(n) +
         "@example.org>\r\n\r\n" + body + "\r\n";
}

void Pump() {
  vcl::ProcessMessages();
  RunUiTasks();
  vcl::ProcessMessages();
}

vcl::TPoint RowPoint(vcl::TListView& list, int row) {
  const vcl::TRect r = list.ItemRect(row);
  return {r.Left + 60, (r.Top + r.Bottom) / 2};
}

vcl::TPoint NodePoint(vcl::TTreeView& tree, vcl::TTreeNode* node) {
  const vcl::TRect r = tree.NodeRect(node);
  return {r.Left + 30, (r.Top + r.Bottom) / 2};
}

// The subjects of the explorer's selection, as the add-in reads them.
std::vector<std::string> ExplorerSelection(MailClient& client) {
  std::vector<std::string> subjects;
  com::ComPtr<Selection> selection;
  if (FAILED(client.explorer()->get_Selection(selection.Put())) || !selection) return subjects;
  LONG count = 0;
  selection->get_Count(&count);
  for (LONG i = 1; i <= count; ++i) {
    com::ComPtr<IDispatch> item;
    selection->Item(com::VariantI4(i), item.Put());
    com::ComPtr<_MailItem> mail = item.As<_MailItem>();
    BSTR subject = nullptr;
    if (mail) mail->get_Subject(&subject);
    subjects.push_back(com::Utf8FromBstr(subject));
    SysFreeString(subject);
  }
  return subjects;
}

std::string Subject(ExplorerWindow& window, int row) {
  return win::Utf16ToUtf8(window.Messages().RowText(row).Cells.at(1));
}

std::size_t CountIn(MailClient& client, const std::string& path) {
  std::size_t n = 0;
  client.store().CountItems(client.FolderId(path), &n);
  return n;
}

class ExplorerWindowTest : public host_test::HostTest {
 protected:
  // The client with `mails` mails in the Inbox ("mail 1" the oldest) and a
  // folder Work; with the probe add-in loaded when asked.
  void Open(int mails, bool probe) {
    std::string error;
    if (probe) {
      std::unique_ptr<AddinLibrary> library = AddinLibrary::Load(QV_PROBE_LIBRARY, &error);
      ASSERT_TRUE(library) << error;
      ASSERT_EQ(library->RegisterServer(), S_OK);
      ASSERT_TRUE(WriteDword(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\" + probe::kProgId, "LoadBehavior",
                             kLoadAtStartup));
    }
    client_ = MailClient::Open(&error);
    ASSERT_TRUE(client_) << error;
    store::FolderInfo info;
    ASSERT_TRUE(client_->store().CreateFolder(client_->store().topFolderId(), "Work", &info).ok());
    ASSERT_TRUE(client_->store().CreateFolder(client_->store().topFolderId(), "Spam", &info).ok());
    const store::EntryId inbox = client_->store().StandardFolderId(store::StandardFolder::kInbox);
    for (int i = 1; i <= mails; ++i) {
      store::DeliverOptions options;
      options.receivedMicros = (1796637600LL + 60LL * i) * 1000000;
      ASSERT_TRUE(client_->store().Deliver(inbox, Mail(i, "mail " + std::to_string(i)), options, nullptr).ok());
    }
    if (probe) {
      ASSERT_TRUE(client_->LoadAddin(probe::kProgId, &error)) << error;
    }
    RunUiTasks();
    window_ = std::make_unique<ExplorerWindow>(*client_);
    window_->Show();
    ASSERT_TRUE(input::WaitShown(window_->form()));
    Pump();
    TakeNotes();
  }
  void TearDown() override {
    window_.reset();
    if (client_) client_->Shutdown();
    client_.reset();
    HostTest::TearDown();
  }
  std::string TakeNotes() {
    std::string notes = ReadString(HKEY_CURRENT_USER, probe::kNotesKey, probe::kNotesValue).value_or("");
    DeleteValue(HKEY_CURRENT_USER, probe::kNotesKey, probe::kNotesValue);
    return notes;
  }
  vcl::TListView& List() { return window_->MessageView(); }
  vcl::TTreeView& Tree() { return window_->FolderView(); }
  void ClickRow(int row, vcl::TShiftState shift = 0, vcl::TMouseButton button = vcl::mbLeft) {
    // The person scrolls the row into sight first.
    if (row < List().TopIndex || row >= List().TopIndex + List().VisibleRowCount() - 1) {
      List().TopIndex = std::max(0, row - 2);
      Pump();
    }
    input::Click(List(), RowPoint(List(), row), button, shift);
    Pump();
  }
  void Key(int key, vcl::TShiftState shift = 0) {
    input::Key(List(), key, shift);
    Pump();
  }

  std::unique_ptr<MailClient> client_;
  std::unique_ptr<ExplorerWindow> window_;
};

TEST_F(ExplorerWindowTest, ClicksAndKeysSelectMailAndTheReadingPaneShowsIt) {
  Open(6, false);
  ASSERT_EQ(window_->ItemRows(), 6);
  ASSERT_EQ(Subject(*window_, 0), "mail 6");  // newest first
  EXPECT_TRUE(List().Selection().empty());

  ClickRow(2);
  EXPECT_EQ(List().Selection(), std::vector<int>({2}));
  EXPECT_EQ(ExplorerSelection(*client_), std::vector<std::string>({"mail 4"}));
  EXPECT_EQ(window_->ReadingPane().SubjectText(), u"mail 4");
  EXPECT_EQ(window_->ReadingPane().BodyText(), u"The minutes.\n");
  EXPECT_EQ(window_->ReadingPane().FromText(), u"Sender 4 <s4@example.org>");
  EXPECT_FALSE(window_->Messages().Info(2).unread);  // shown is read
  EXPECT_TRUE(window_->Messages().Info(1).unread);

  const struct {
    int key;
    vcl::TShiftState shift;
    std::vector<int> rows;
    std::vector<std::string> explorer;
  } steps[] = {
      {vcl::VK_DOWN, 0, {3}, {"mail 3"}},
      {vcl::VK_DOWN, vcl::ssShift, {3, 4}, {"mail 3", "mail 2"}},
      {vcl::VK_UP, 0, {3}, {"mail 3"}},
      {vcl::VK_HOME, 0, {0}, {"mail 6"}},
      {vcl::VK_END, 0, {5}, {"mail 1"}},
      {'A', vcl::ssCtrl, {0, 1, 2, 3, 4, 5}, {"mail 6", "mail 5", "mail 4", "mail 3", "mail 2", "mail 1"}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE("key " + std::to_string(step.key));
    Key(step.key, step.shift);
    EXPECT_EQ(List().Selection(), step.rows);
    EXPECT_EQ(ExplorerSelection(*client_), step.explorer);
  }
  EXPECT_EQ(window_->ReadingPane().SubjectText(), u"6 mails selected");

  // Ctrl adds a row to one clicked before; Shift stretches to it.
  ClickRow(1);
  ClickRow(4, vcl::ssCtrl);
  EXPECT_EQ(List().Selection(), std::vector<int>({1, 4}));
  ClickRow(2, vcl::ssShift);
  EXPECT_EQ(ExplorerSelection(*client_), std::vector<std::string>({"mail 5", "mail 4", "mail 3", "mail 2"}));
}

// A click on a column's header sorts by it; a second turns the order round.
TEST_F(ExplorerWindowTest, ColumnsSortTheListAndTheSelectionStays) {
  Open(0, false);
  const store::EntryId inbox = client_->store().StandardFolderId(store::StandardFolder::kInbox);
  const char* const subjects[] = {"banana", "Apple", "cherry"};
  for (int i = 0; i < 3; ++i) {
    store::DeliverOptions options;
    options.receivedMicros = (1796637600LL + 60LL * i) * 1000000;
    ASSERT_TRUE(client_->store()
                    .Deliver(inbox, Mail(i, subjects[i], std::string(2000 * (3 - i), 'x')), options, nullptr)
                    .ok());
  }
  window_->RefreshNow();
  Pump();
  ClickRow(0);  // cherry, the newest
  auto order = [&] {
    std::string s;
    for (int r = 0; r < window_->ItemRows(); ++r) s += Subject(*window_, r) + ",";
    return s;
  };
  EXPECT_EQ(order(), "cherry,Apple,banana,");
  const struct {
    MessageColumn column;
    const char* expected;
  } sorts[] = {
      {MessageColumn::kSubject, "Apple,banana,cherry,"},  // whatever the letter case
      {MessageColumn::kSubject, "cherry,banana,Apple,"},  // the same column again: turned round
      {MessageColumn::kSize, "banana,Apple,cherry,"},     // largest first
      {MessageColumn::kFrom, "banana,Apple,cherry,"},     // Sender 0, 1, 2
      {MessageColumn::kReceived, "cherry,Apple,banana,"},
      {MessageColumn::kReceived, "banana,Apple,cherry,"},
  };
  for (const auto& sort : sorts) {
    input::ClickColumn(List(), static_cast<int>(sort.column));
    Pump();
    EXPECT_EQ(order(), sort.expected);
    ASSERT_EQ(List().Selection().size(), 1u);
    EXPECT_EQ(Subject(*window_, List().Selection()[0]), "cherry");
  }
}

TEST_F(ExplorerWindowTest, RightClickSelectsTheRowUnderThePointerAndOpensTheMenuThere) {
  Open(4, true);
  ClickRow(0);
  TakeNotes();
  const vcl::TPoint at = RowPoint(List(), 2);
  input::Click(List(), at, vcl::mbRight);
  Pump();
  EXPECT_EQ(List().Selection(), std::vector<int>({2}));
  EXPECT_EQ(ExplorerSelection(*client_), std::vector<std::string>({"mail 2"}));
  EXPECT_EQ(TakeNotes(), "OnUpdate@ui;");  // the bars updated before the menu showed
  ASSERT_TRUE(window_->ContextMenu().Showing());
  const vcl::TPoint screen = List().ClientToScreen(at);
  EXPECT_EQ(window_->ContextMenu().PopupPoint().X, screen.X);
  EXPECT_EQ(window_->ContextMenu().PopupPoint().Y, screen.Y);
  ASSERT_GT(window_->ContextMenu().Items->Count(), 0);
  EXPECT_EQ(window_->ContextMenu().Items->Items(0)->Caption(), u"&Open");
  // A choice closes the menu.
  ASSERT_TRUE(input::ClickMenuItem(*window_->ContextMenu().Items->Items(0)));
  Pump();
  EXPECT_FALSE(window_->ContextMenu().Showing());

  // A right click inside a selection of several keeps them all.
  ClickRow(1);
  ClickRow(3, vcl::ssShift);
  input::Click(List(), RowPoint(List(), 2), vcl::mbRight);
  Pump();
  EXPECT_EQ(List().Selection(), std::vector<int>({1, 2, 3}));
  ASSERT_GT(window_->ContextMenu().Items->Count(), 0);
  EXPECT_EQ(window_->ContextMenu().Items->Items(0)->Caption(), u"&Open Selected Items");
  window_->ContextMenu().CloseUp();
}

TEST_F(ExplorerWindowTest, DraggingMailOntoAFolderPastesItThere) {
  Open(5, true);
  ClickRow(0);
  ClickRow(1, vcl::ssShift);
  TakeNotes();
  vcl::TTreeNode* spam = Tree().Top(0);
  for (int i = 0; i < Tree().TopCount(); ++i) {
    if (Tree().Top(i)->Data == "Spam") spam = Tree().Top(i);
  }
  ASSERT_EQ(spam->Data, "Spam");
  input::Drag(List(), RowPoint(List(), 1), Tree(), NodePoint(Tree(), spam));
  Pump();
  // What a cut and paste gives the add-in: the paste, from the Inbox shown.
  EXPECT_EQ(TakeNotes(), "BeforeItemPaste@ui;");
  EXPECT_EQ(CountIn(*client_, "Spam"), 2u);
  EXPECT_EQ(CountIn(*client_, "Inbox"), 3u);
  EXPECT_EQ(window_->CurrentFolder(), "Inbox");
  EXPECT_EQ(window_->ItemRows(), 3);
  EXPECT_EQ(spam->Text(), u"Spam (1/2)");  // the one clicked first was read
}

TEST_F(ExplorerWindowTest, CutAndPasteAndDeleteByKeys) {
  Open(3, true);
  ClickRow(0);
  Key('X', vcl::ssCtrl);
  vcl::TTreeNode* work = nullptr;
  for (int i = 0; i < Tree().TopCount(); ++i) {
    if (Tree().Top(i)->Data == "Work") work = Tree().Top(i);
  }
  ASSERT_NE(work, nullptr);
  input::Click(Tree(), NodePoint(Tree(), work));
  Pump();
  EXPECT_EQ(window_->CurrentFolder(), "Work");
  EXPECT_EQ(window_->ItemRows(), 0);
  TakeNotes();
  Key('V', vcl::ssCtrl);
  // The paste is announced from the Inbox, where the mail was cut; Work shows then.
  EXPECT_EQ(TakeNotes(), "OnUpdate@ui;BeforeItemPaste@ui;OnUpdate@ui;");
  EXPECT_EQ(window_->CurrentFolder(), "Work");
  EXPECT_EQ(window_->ItemRows(), 1);
  EXPECT_EQ(CountIn(*client_, "Inbox"), 2u);
  EXPECT_EQ(Subject(*window_, 0), "mail 3");

  ClickRow(0);
  Key(vcl::VK_DELETE);
  EXPECT_EQ(TakeNotes(), "ItemAdd@ui;");  // it reached Deleted Items
  EXPECT_EQ(window_->ItemRows(), 0);
  EXPECT_EQ(CountIn(*client_, "Deleted Items"), 1u);
}

// What another program does to the store shows while the window is open,
// and the person's selection and scroll position stay.
TEST_F(ExplorerWindowTest, FoldersAndMailFromAnotherProgramAppearWhileTheWindowIsOpen) {
  Open(60, false);
  List().TopIndex = 20;
  ClickRow(25);
  const std::string selected = Subject(*window_, 25);
  std::shared_ptr<store::MessageStore> other;
  ASSERT_TRUE(store::MessageStore::Open(store::CurrentProfile().storeDir, &other).ok());
  store::FolderInfo projects;
  ASSERT_TRUE(other->CreateFolder(other->topFolderId(), "Projects", &projects).ok());
  store::EntryId inProjects;
  ASSERT_TRUE(other->Deliver(projects.id, Mail(61, "plan"), store::DeliverOptions{}, &inProjects).ok());
  store::DeliverOptions newest;
  newest.receivedMicros = (1796637600LL + 60LL * 100) * 1000000;
  ASSERT_TRUE(other->Deliver(other->StandardFolderId(store::StandardFolder::kInbox), Mail(62, "new"), newest, nullptr).ok());

  auto hasFolder = [&](const std::string& path) {
    const std::vector<std::string> paths = window_->FolderPaths();
    return std::find(paths.begin(), paths.end(), path) != paths.end();
  };
  // The window's own timer finds them; the test only runs the event loop.
  EXPECT_TRUE(vcl::PumpUntil([&] { return hasFolder("Projects") && window_->ItemRows() == 61; }, 5000));
  EXPECT_EQ(Subject(*window_, 0), "new");
  ASSERT_EQ(List().Selection().size(), 1u);
  EXPECT_EQ(Subject(*window_, List().Selection()[0]), selected);
  EXPECT_EQ(List().Selection()[0], 26);
  EXPECT_EQ(List().TopIndex, 21);  // the same mail at the top

  // The other program removes the folder.
  store::ItemInfo info;
  ASSERT_TRUE(other->GetItemInfo(inProjects, &info).ok());
  other.reset();
  std::error_code ec;
  fs::remove_all(fs::path(info.path).parent_path().parent_path(), ec);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_TRUE(vcl::PumpUntil([&] { return !hasFolder("Projects"); }, 5000));
}

// A reading of the unchanged folder changes nothing in the list, whether it
// took the file names only or looked at the files too (the timer's reading):
// sizes of rows not yet drawn coming in are no change.
TEST_F(ExplorerWindowTest, AReadingOfTheUnchangedFolderChangesNothing) {
  Open(60, false);
  ExplorerMessageList& list = window_->Messages();
  const store::EntryId inbox = client_->FolderId("Inbox");
  list.Open(inbox);
  ASSERT_EQ(list.Count(), 60);
  EXPECT_EQ(Subject(*window_, 0), "mail 60");
  std::vector<store::ItemInfo> files;
  ASSERT_TRUE(client_->store().ListItems(inbox, &files, store::ItemListing::kNoMailRead).ok());
  std::map<store::EntryId, std::uint64_t> sizes;
  for (const store::ItemInfo& info : files) sizes[info.id] = info.size;
  EXPECT_FALSE(list.RefreshWith(std::move(files)));
  EXPECT_FALSE(list.Refresh());
  ASSERT_EQ(list.Count(), 60);
  for (int row = 0; row < list.Count(); ++row) {
    const store::EntryId id = list.Info(row).id;
    EXPECT_EQ(list.RowText(row).Cells.at(3), SizeText(sizes.at(id))) << row;
    EXPECT_EQ(list.Info(row).size, sizes.at(id)) << row;
  }
}

// The folder tree's scan counts a folder's mail and its unread mail from the
// file names: it looks at no mail file, whatever the folder's size.
TEST_F(ExplorerWindowTest, TheFolderScanLooksAtNoMailFile) {
  Open(12, false);
  window_.reset();  // no timer's reading meanwhile
  const store::EntryId inbox = client_->FolderId("Inbox");
  std::vector<store::ItemInfo> items;
  ASSERT_TRUE(client_->store().ListItems(inbox, &items).ok());
  ASSERT_EQ(items.size(), 12u);
  for (std::size_t i = 0; i < 5; ++i) ASSERT_TRUE(client_->store().SetUnread(items[i].id, false).ok());
  std::atomic<int> stats{0};
  store::SetFaultHook([&stats](std::string_view op) {
    if (op == store::kStatMailFault) ++stats;
    return 0;
  });
  const std::vector<ScannedFolder> folders = ScanFolders(client_->store(), {});
  store::SetFaultHook(nullptr);
  EXPECT_EQ(stats.load(), 0) << "the scan looked at mail files";
  auto it = std::find_if(folders.begin(), folders.end(), [](const ScannedFolder& f) { return f.path == "Inbox"; });
  ASSERT_NE(it, folders.end());
  EXPECT_TRUE(it->listed);
  EXPECT_EQ(it->counts.total, 12u);
  EXPECT_EQ(it->counts.unread, 7u);
  EXPECT_EQ(it->listing.size(), 12u);
}

// Mails of two vocabularies that share no word, so that a trained base
// tells them apart.
std::string Worded(bool spam, int n) {
  const char* const ham[] = {"meeting", "agenda", "project", "review", "schedule", "report"};
  const char* const junk[] = {"winner", "prize", "casino", "pills", "lottery", "jackpot"};
  const char* const* words = spam ? junk : ham;
  std::string body;
  for (int i = 0; i < 40; ++i) body += std::string(words[(n + i * 5) % 6]) + (i % 10 == 9 ? "\r\n" : " ");
  return "Received: from mx.example.org by mail.example.org; Mon, 7 Dec 2026 10:00:00 +0000\r\n"
         "From: " + std::string(spam ? "Deals <deals" : "Colleague <c") + std::to_string(n) + "@example.org>\r\n"
         "To: user@example.org\r\nSubject: " + words[n % 6] + " " + std::to_string(n) +
         "\r\nDate: Mon, 7 Dec 2026 09:00:00 +0000\r\nMessage-ID: <w" + std::to_string(n) + (spam ? "s" : "h") +
         "@example.org>\r\n\r\n" + body + "\r\n";
}

// The window as a person sees it with the add-in loaded, in a picture: a
// long folder tree, long and Chinese, Japanese and Korean subjects, a mail in
// the reading pane. Every caption fits.
TEST_F(ExplorerWindowTest, PictureWithALongFolderTreeAndLongSubjectsShowsEveryCaptionWhole) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  client_ = MailClient::Open(&error);
  ASSERT_TRUE(client_) << error;
  store::MessageStore& s = client_->store();
  const char* const years[] = {"2021", "2022", "2023", "2024", "2025", "2026"};
  const char* const parts[] = {"Customers and partners of the northern region", "Invoices", "Travel"};
  for (const char* year : years) {
    store::FolderInfo top, sub;
    ASSERT_TRUE(s.CreateFolder(s.topFolderId(), std::string("Archive ") + year, &top).ok());
    for (const char* part : parts) {
      ASSERT_TRUE(s.CreateFolder(top.id, part, &sub).ok());
      ASSERT_TRUE(s.Deliver(sub.id, Mail(1, "old"), {}, nullptr).ok());
    }
  }
  const store::EntryId inbox = s.StandardFolderId(store::StandardFolder::kInbox);
  const std::string subjects[] = {
      "Q&A: " + std::string(120, 'x') + " and the rest of a very long subject line",
      "=?UTF-8?B?5Lya6K6u57qq6KaBIOS8muitsOOBruOBiuefpeOCieOBmyDtmozsnZgg7JWI64K0?=",
      "Minutes of the meeting", "Budget for the next quarter", "Release schedule"};
  for (int i = 0; i < 5; ++i) {
    store::DeliverOptions options;
    options.receivedMicros = (1796637600LL + 600LL * i) * 1000000;
    options.seen = i == 4;
    ASSERT_TRUE(s.Deliver(inbox, Mail(i + 1, subjects[i],
                                      i == 1 ? "\xe4\xbc\x9a\xe8\xad\xb0\xe3\x81\xae\xe8\xad\xb0\xe4\xba\x8b\xe9\x8c\xb2\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82"
                                             : "Hello,\r\n\r\nthe minutes of Monday's meeting are attached."),
                          options, nullptr)
                    .ok());
  }
  vcl::ScriptedUser person;  // the untrained add-in's notice
  ASSERT_TRUE(client_->LoadAddin(kAddinProgId, &error)) << error;
  window_ = std::make_unique<ExplorerWindow>(*client_);
  window_->Show();
  ASSERT_TRUE(input::WaitShown(window_->form()));
  Pump();
  const int cjk = [&] {
    for (int r = 0; r < window_->ItemRows(); ++r) {
      if (window_->Messages().RowText(r).Cells[1].find(u"\u4f1a") != std::u16string::npos) return r;
    }
    return -1;
  }();
  ASSERT_GE(cjk, 0);
  ClickRow(cjk);
  EXPECT_NE(window_->ReadingPane().SubjectText().find(u"\ud68c\uc758"), std::u16string::npos);  // Korean too
  vcl::ProcessMessages();
  if (const char* artifacts = std::getenv("QV_ARTIFACT_DIR")) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    window_->form().GrabToPng(std::string(artifacts) + "/explorer_window_" + (platform ? platform : "") + ".png");
  }
  std::string cut;
  for (const std::string& line : vcl::CutTexts(window_->form())) cut += line + "\n";
  EXPECT_EQ(cut, "");
  // Five standard mail folders, the add-in's Spam, six archives of four.
  EXPECT_EQ(window_->FolderPaths().size(), 6u + 6u * 4u);
}

class AddinWindowTest : public ExplorerWindowTest {
 protected:
  // The real add-in, trained on 110 non-spam mails in the Inbox and 30 in
  // Spam by the scripted user, then loaded again by a new client.
  void OpenTrained() {
    std::string error;
    ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
    {
      std::unique_ptr<MailClient> trainer = MailClient::Open(&error);
      ASSERT_TRUE(trainer) << error;
      store::MessageStore& s = trainer->store();
      store::FolderInfo spam;
      ASSERT_TRUE(s.CreateFolder(s.topFolderId(), "Spam", &spam).ok());
      const store::EntryId inbox = s.StandardFolderId(store::StandardFolder::kInbox);
      for (int i = 0; i < 110; ++i) ASSERT_TRUE(s.Deliver(inbox, Worded(false, i), {}, nullptr).ok());
      for (int i = 0; i < 30; ++i) ASSERT_TRUE(s.Deliver(spam.id, Worded(true, i), {}, nullptr).ok());
      ScriptedRunOptions options;
      options.trainingTimeoutSeconds = 120;
      ScriptedRunReport report;
      ASSERT_TRUE(RunScripted(*trainer, {}, options, &report, &error)) << error;
      ASSERT_TRUE(report.trained);
    }
    client_ = MailClient::Open(&error);
    ASSERT_TRUE(client_) << error;
    ASSERT_TRUE(client_->LoadAddin(kAddinProgId, &error)) << error;
    window_ = std::make_unique<ExplorerWindow>(*client_);
    window_->Show();
    ASSERT_TRUE(input::WaitShown(window_->form()));
    Pump();
  }
  vcl::TControl* Button(std::u16string_view caption) {
    for (vcl::TControl* b : window_->ToolbarButtons()) {
      if (b->Caption() == caption) return b;
    }
    return nullptr;
  }
  void ClickButton(std::u16string_view caption) {
    vcl::TControl* b = Button(caption);
    ASSERT_NE(b, nullptr);
    input::Click(*b, {b->Width / 2, b->Height / 2});
    Pump();
  }
  int RowWithSubject(const std::string& subject) {
    for (int r = 0; r < window_->ItemRows(); ++r) {
      if (Subject(*window_, r) == subject) return r;
    }
    return -1;
  }
  void OpenByTree(const std::string& path) {
    vcl::TTreeNode* node = nullptr;
    for (int i = 0; i < Tree().TopCount(); ++i) {
      if (Tree().Top(i)->Data == path) node = Tree().Top(i);
    }
    ASSERT_NE(node, nullptr) << path;
    input::Click(Tree(), NodePoint(Tree(), node));
    Pump();
    ASSERT_EQ(window_->CurrentFolder(), path);
  }
};

TEST_F(AddinWindowTest, TheAddinsControlsShowDisabledUntilTrainedAndGoWithTheAddin) {
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  client_ = MailClient::Open(&error);
  ASSERT_TRUE(client_) << error;
  // The window is up before the add-in connects, as the client's own is.
  window_ = std::make_unique<ExplorerWindow>(*client_);
  window_->Show();
  Pump();
  ASSERT_EQ(Button(u"Spam"), nullptr);
  const std::vector<std::string> before = window_->FolderPaths();
  ASSERT_EQ(std::find(before.begin(), before.end(), "Spam"), before.end());
  vcl::ScriptedUser person;  // the untrained add-in's notice
  ASSERT_TRUE(client_->LoadAddin(kAddinProgId, &error)) << error;
  Pump();
  for (const char16_t* caption : {u"Spam", u"Non Spam", u"Performance"}) {
    ASSERT_NE(Button(caption), nullptr) << win::Utf16ToUtf8(caption);
    EXPECT_FALSE(Button(caption)->Enabled) << win::Utf16ToUtf8(caption);
  }
  vcl::TMenuItem* popup = nullptr;
  for (int i = 0; i < window_->MenuBar().Items->Count(); ++i) {
    if (window_->MenuBar().Items->Items(i)->Caption() == u"&Quorvane") popup = window_->MenuBar().Items->Items(i);
  }
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(input::OpenMenu(window_->MenuBar(), *popup));
  std::u16string items;
  for (int i = 0; i < popup->Count(); ++i) {
    items += popup->Items(i)->Caption() + (popup->Items(i)->Enabled ? u"+" : u"-") + u";";
  }
  EXPECT_EQ(items, u"&Settings...+;&Training...+;&Performance-;&Help+;&Readme+;&About Quorvane+;");
  // About shows the version the installation wrote.
  std::u16string about;
  person.OnModal("frmAbout", [&](vcl::TForm& form) {
    about = form.FindChildControl("lblAbout")->Caption;
    form.CloseBoxClicked();
  });
  ASSERT_TRUE(input::ClickMenuItem(*popup->Items(popup->Count() - 1)));
  Pump();
  EXPECT_EQ(win::Utf16ToUtf8(about), std::string("Quorvane spam filter, version ") + ProductVersion());
  input::CloseMenus();
  // The spam folder the add-in made shows without a restart.
  EXPECT_TRUE(vcl::PumpUntil([&] {
    const std::vector<std::string> paths = window_->FolderPaths();
    return std::find(paths.begin(), paths.end(), "Spam") != paths.end();
  }, 5000));
  client_->Shutdown();
  Pump();
  EXPECT_EQ(Button(u"Spam"), nullptr);  // the add-in's temporary controls went
  EXPECT_EQ(window_->MenuBar().Items->Count(), 7);
}

TEST_F(AddinWindowTest, SpamAndNonSpamButtonsAndADragOntoSpamFileTheMail) {
  OpenTrained();
  ASSERT_NE(Button(u"Spam"), nullptr);
  EXPECT_TRUE(Button(u"Spam")->Enabled);
  EXPECT_TRUE(Button(u"Non Spam")->Enabled);
  ASSERT_EQ(window_->ItemRows(), 110);

  ClickRow(3);
  const std::string marked = Subject(*window_, 3);
  ClickButton(u"Spam");
  EXPECT_EQ(CountIn(*client_, "Spam"), 31u);
  EXPECT_EQ(window_->ItemRows(), 109);
  EXPECT_EQ(RowWithSubject(marked), -1);

  OpenByTree("Spam");
  const int row = RowWithSubject(marked);
  ASSERT_GE(row, 0);
  ClickRow(row);
  ClickButton(u"Non Spam");
  EXPECT_EQ(CountIn(*client_, "Spam"), 30u);
  EXPECT_EQ(CountIn(*client_, "Inbox"), 110u);

  OpenByTree("Inbox");
  ClickRow(0);
  const std::string dragged = Subject(*window_, 0);
  vcl::TTreeNode* spam = nullptr;
  for (int i = 0; i < Tree().TopCount(); ++i) {
    if (Tree().Top(i)->Data == "Spam") spam = Tree().Top(i);
  }
  ASSERT_NE(spam, nullptr);
  input::Drag(List(), RowPoint(List(), 0), Tree(), NodePoint(Tree(), spam));
  Pump();
  EXPECT_EQ(CountIn(*client_, "Spam"), 31u);
  EXPECT_EQ(RowWithSubject(dragged), -1);

  // Each correction left its record: relearned as spam; the correction
  // undone, a training mail again; relearned as spam.
  client_->Shutdown();
  std::ifstream log(win::HostPath(DataDirectory() + "\\HostTest\\Log\\log.txt"), std::ios::binary);
  const std::string records((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  std::vector<std::string> codes;
  for (std::size_t at = 0; at + record_log::kRecordSize <= records.size(); at += record_log::kRecordSize) {
    const std::size_t tab = records.find('\t', at);
    if (tab < at + record_log::kRecordSize) codes.push_back(records.substr(tab + 1, 2));
  }
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(codes.end() - 3, codes.end()), std::vector<std::string>({"RS", "TN", "RS"}));
}

}  // namespace
}  // namespace host
