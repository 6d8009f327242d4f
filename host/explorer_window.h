// The client's explorer window for a person: the menu bar and the
// "Standard" toolbar as the command bars hold them (the add-in's controls
// included), the folder list, the current folder's mails with check boxes
// for the selection, the context menu, and cut and paste between folders.
// The window redraws the bars whenever they change, and the mail list when
// the folder shown gains or loses mail (new mail filed by the add-in).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/mail_client.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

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

  // What the window shows, for tests.
  std::vector<std::u16string> ToolbarCaptions() const;
  std::vector<std::string> FolderPaths() const { return folderPaths_; }
  int ItemRows() const { return static_cast<int>(rows_.size()); }

  // What the person does.
  void OpenFolder(const std::string& path);
  void SetChecked(int row, bool checked);
  void Cut();
  void PasteInto(const std::string& path);
  // Opens the context menu for the selection; gives its captions.
  std::vector<std::u16string> OpenContextMenu();
  // Clicks the toolbar button with this caption; false when there is none or it is disabled.
  bool ClickToolbar(std::u16string_view caption);
  // Clicks the control of the open drop-down (menu or context menu) with this caption.
  bool ClickDropDown(std::u16string_view caption);
  // The buttons as a person finds them: the menu row, the toolbar and the
  // open drop-down. A click acts once it has returned (see Later).
  std::vector<vcl::TControl*> MenuButtons() const { return Children(menuRow_); }
  std::vector<vcl::TControl*> ToolbarButtons() const { return Children(toolRow_); }
  std::vector<vcl::TControl*> DropDownButtons() const { return Children(dropDown_); }

 private:
  // A click on a control of the bars: its sinks, then what the client
  // itself does for its built-in Delete and Move to Folder.
  void Run(CommandBarControl* control);
  void RebuildBars();
  void RebuildFolders();
  void RebuildItems();
  void ShowDropDown(int left, int top, CommandBarControls* controls);
  void HideDropDown();
  void UpdateSelection();
  void Clear(vcl::TWinControl* panel);
  static std::vector<vcl::TControl*> Children(vcl::TWinControl* panel);
  // A button's click handler that runs act after the click has returned:
  // acting rebuilds panels, which destroys the clicked button with its handler.
  vcl::TNotifyEvent Later(std::function<void()> act);

  MailClient& client_;
  std::unique_ptr<vcl::TForm> form_;
  vcl::TPanel* menuRow_ = nullptr;
  vcl::TPanel* toolRow_ = nullptr;
  vcl::TPanel* folderPane_ = nullptr;
  vcl::TPanel* itemPane_ = nullptr;
  vcl::TPanel* dropDown_ = nullptr;
  vcl::TLabel* status_ = nullptr;
  std::unique_ptr<vcl::TTimer> refresh_;
  long shownCount_ = -1;  // items of the current folder when the list was made

  std::string current_ = "Inbox";
  std::vector<std::string> folderPaths_;
  std::vector<com::ComPtr<IDispatch>> items_;  // the rows' items
  std::vector<vcl::TCheckBox*> rows_;
  int firstRow_ = 0;
  std::vector<com::ComPtr<IDispatch>> cut_;
  std::string cutFrom_;
  std::vector<com::ComPtr<CommandBarControl>> dropDownControls_;
  std::vector<vcl::TButton*> dropDownButtons_;
  std::shared_ptr<bool> alive_;
};

}  // namespace host
