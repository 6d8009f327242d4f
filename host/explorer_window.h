// The client's explorer window for a person, as a desktop mail client's main
// window: the menu bar, the "Standard" toolbar and the item context menu as
// the command bars hold them (the add-in's controls included, enabled,
// disabled and gone as the add-in sets them); the folder tree with unread and
// total counts; the current folder's mails in sortable columns; the reading
// pane; the status bar. The mails can be cut and pasted (Ctrl+X, Ctrl+V),
// dragged onto a folder and deleted, with the explorer's selection, current
// folder and paste event the add-in sees. What changes in the store meanwhile
// (new mail, the add-in's moves, folders made or removed by any program)
// shows within a second: a timer has another thread read the store again,
// and what it found is shown keeping the selection and the scroll position.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/explorer_commands.h"
#include "host/explorer_folder_tree.h"
#include "host/explorer_message_list.h"
#include "host/explorer_reading_pane.h"
#include "host/mail_client.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

namespace host {

class ExplorerWindow {
 public:
  explicit ExplorerWindow(MailClient& client);
  ~ExplorerWindow();
  ExplorerWindow(const ExplorerWindow&) = delete;
  ExplorerWindow& operator=(const ExplorerWindow&) = delete;

  // Shows the window; closing it ends the application's loop.
  void Show();
  vcl::TForm& form() { return *form_; }

  // The window's parts, as a person finds them.
  vcl::TMainMenu& MenuBar() { return *menuBar_; }
  vcl::TToolBar& ToolBar() { return *toolBar_; }
  vcl::TPopupMenu& ContextMenu() { return *contextMenu_; }
  vcl::TTreeView& FolderView() { return *folderView_; }
  vcl::TListView& MessageView() { return *messageView_; }
  vcl::TStatusBar& StatusBar() { return *statusBar_; }
  ExplorerMessageList& Messages() { return *messages_; }
  ExplorerReadingPane& ReadingPane() { return *readingPane_; }

  // What the window shows, for tests.
  std::vector<std::u16string> ToolbarCaptions() const;
  std::vector<vcl::TControl*> ToolbarButtons() const;
  std::vector<std::string> FolderPaths() const { return folders_->Paths(); }
  std::string CurrentFolder() const { return current_; }
  int ItemRows() const { return messages_->Count(); }

  // What the person does, as the window's own controls do it.
  void OpenFolder(const std::string& path);
  // Adds the row to the selection or takes it out.
  void SetChecked(int row, bool checked);
  // Ctrl+X: the selected mails are cut.
  void Cut();
  // The cut mails are pasted into the folder, announced from the folder
  // they were cut in (which the window shows then).
  void PasteInto(const std::string& path);
  // Ctrl+V: the cut mails are pasted into the folder shown, which stays shown.
  void PasteHere();
  // Delete: the client's own delete of the selection.
  void DeleteSelection();
  // The selected mails dropped on this folder: a paste from the folder shown.
  void DropOn(const std::string& path);
  // Opens the context menu for the selection at the current row; gives its captions.
  std::vector<std::u16string> OpenContextMenu();
  // Clicks the toolbar button with this caption; false when there is none or it is disabled.
  bool ClickToolbar(std::u16string_view caption);
  // Clicks the entry of the open context menu with this caption.
  bool ClickDropDown(std::u16string_view caption);
  // Reads the store again now, the shown folder's listing included, as the
  // window does after a command.
  void RefreshNow();
  // What the timer does each second: another thread reads the folders'
  // counts and the shown folder's listing (a large folder's only when its
  // count changed), and the window shows them once they are read. Nothing
  // when the last reading is still on its way.
  void Tick();
  bool ReadingStore() const { return reading_; }

 private:
  void BuildLayout();
  void RebuildBars();
  // A chosen control: its sinks, then what the client itself does for its
  // built-in Delete and Move to Folder.
  void Run(CommandBarControl* control);
  RunControl Later();
  void SelectionChanged();
  // Hands the list's selection to the explorer, where the add-in reads it.
  void PushSelection();
  void ShowCurrentMail();
  void ShowStatus();
  struct StoreReading;
  void ApplyReading(StoreReading& reading);
  com::ComPtr<IDispatch> ItemOf(const store::EntryId& id) const;

  MailClient& client_;
  std::unique_ptr<vcl::TForm> form_;
  vcl::TMainMenu* menuBar_ = nullptr;
  vcl::TToolBar* toolBar_ = nullptr;
  vcl::TTreeView* folderView_ = nullptr;
  vcl::TListView* messageView_ = nullptr;
  vcl::TPanel* readingArea_ = nullptr;
  vcl::TStatusBar* statusBar_ = nullptr;
  std::unique_ptr<vcl::TPopupMenu> contextMenu_;
  std::unique_ptr<vcl::TImageList> faces_;  // the toolbar buttons' pictures
  std::unique_ptr<ExplorerFolderTree> folders_;
  std::unique_ptr<ExplorerMessageList> messages_;
  std::unique_ptr<ExplorerReadingPane> readingPane_;
  std::unique_ptr<vcl::TTimer> refresh_;

  std::string current_ = "Inbox";
  std::thread reader_;
  bool reading_ = false;
  // Counts the window's own readings: a reading from the other thread that
  // began before the last of them is out of date when it arrives.
  std::uint64_t generation_ = 0;
  bool relistShown_ = false;  // the shown folder opened from a kept listing
  store::EntryId shownMail_;    // the mail in the reading pane
  bool selectionPushed_ = true;
  bool selectionPosted_ = false;
  std::vector<store::EntryId> cut_;
  std::string cutFrom_;
  std::shared_ptr<bool> alive_;
};

}  // namespace host
