#include "host/explorer_window.h"

#include <algorithm>

#include "platform/office/explorer_bars.h"
#include "platform/vcl/caption_fit.h"
#include "platform/win/wide.h"
#include "platform/outlook/driver.h"
#include "platform/win/ui_thread.h"

namespace host {
namespace {

constexpr int kWidth = 1000, kHeight = 640;
constexpr int kRowHeight = 22, kBarHeight = 30, kFolderWidth = 240;
constexpr int kRowsPerPage = 22;
// Bar buttons are as wide as their captions, never narrower than this.
constexpr int kMinButtonWidth = 60;

std::u16string Text(BSTR text) {
  std::u16string s = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
  SysFreeString(text);
  return s;
}

// A text shown as a caption: "&" would mark the access key.
std::u16string Literal(std::u16string_view text) {
  std::u16string literal;
  for (char16_t c : text) {
    literal += c;
    if (c == u'&') literal += c;
  }
  return literal;
}

// The button's width for its caption.
int FitWidth(vcl::TControl* button) {
  button->Width = std::max(kMinButtonWidth, vcl::CaptionWidth(*button));
  return button->Width;
}

std::u16string CaptionOf(CommandBarControl* control) {
  BSTR caption = nullptr;
  control->get_Caption(&caption);
  std::u16string text = Text(caption);
  // The access-key marker is not shown.
  std::u16string shown;
  for (char16_t c : text) {
    if (c != u'&') shown += c;
  }
  return shown;
}

bool IsOn(HRESULT (CommandBarControl::*get)(VARIANT_BOOL*), CommandBarControl* control) {
  VARIANT_BOOL on = VARIANT_FALSE;
  return SUCCEEDED((control->*get)(&on)) && on != VARIANT_FALSE;
}

com::ComPtr<CommandBarControls> BarControls(_CommandBars* bars, std::u16string_view name) {
  com::ComPtr<CommandBar> bar;
  VARIANT index = com::VariantBstr(name);
  bars->get_Item(index, bar.Put());
  VariantClear(&index);
  com::ComPtr<CommandBarControls> controls;
  if (bar) bar->get_Controls(controls.Put());
  return controls;
}

std::vector<com::ComPtr<CommandBarControl>> Controls(CommandBarControls* controls) {
  std::vector<com::ComPtr<CommandBarControl>> result;
  int count = 0;
  if (!controls || FAILED(controls->get_Count(&count))) return result;
  for (int i = 1; i <= count; ++i) {
    com::ComPtr<CommandBarControl> c;
    if (SUCCEEDED(controls->get_Item(com::VariantI4(i), c.Put())) && c) result.push_back(c);
  }
  return result;
}

void ListFolders(store::MessageStore& store, const store::EntryId& parent, const std::string& prefix,
                 std::vector<std::string>* paths) {
  std::vector<store::FolderInfo> folders;
  if (!store.ListFolders(parent, &folders).ok()) return;
  for (const store::FolderInfo& f : folders) {
    if (f.defaultItemType != store::kMailItems) continue;
    std::string path = prefix.empty() ? f.name : prefix + "\\" + f.name;
    paths->push_back(path);
    ListFolders(store, f.id, path, paths);
  }
}

}  // namespace

ExplorerWindow::ExplorerWindow(MailClient& client)
    : client_(client), form_(std::make_unique<vcl::TForm>()), alive_(std::make_shared<bool>(true)) {
  form_->Name = "frmExplorer";
  form_->Caption = u"Inbox - Quorvane Mail";
  form_->ClientWidth = kWidth;
  form_->ClientHeight = kHeight;
  form_->Position = vcl::poScreenCenter;
  form_->OnClose = [](vcl::TObject*, vcl::TCloseAction&) {
    if (vcl::Application) vcl::Application->Terminate();
  };
  menuRow_ = form_->Add<vcl::TPanel>();
  menuRow_->SetBounds(0, 0, kWidth, kBarHeight);
  menuRow_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight;
  menuRow_->BevelOuter = vcl::bvNone;
  toolRow_ = form_->Add<vcl::TPanel>();
  toolRow_->SetBounds(0, kBarHeight, kWidth, kBarHeight);
  toolRow_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight;
  folderPane_ = form_->Add<vcl::TPanel>();
  folderPane_->SetBounds(0, 2 * kBarHeight, kFolderWidth, kHeight - 3 * kBarHeight);
  folderPane_->Anchors = vcl::akLeft | vcl::akTop | vcl::akBottom;
  itemPane_ = form_->Add<vcl::TPanel>();
  itemPane_->SetBounds(kFolderWidth, 2 * kBarHeight, kWidth - kFolderWidth,
                       kHeight - 3 * kBarHeight);
  itemPane_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight | vcl::akBottom;
  status_ = form_->Add<vcl::TLabel>();
  status_->SetBounds(8, kHeight - kBarHeight + 6, kWidth - 16, 18);
  status_->Anchors = vcl::akLeft | vcl::akBottom;
  dropDown_ = form_->Add<vcl::TPanel>();
  dropDown_->Visible = false;

  // The bars change under the add-in's hands; redraw once it is done.
  std::weak_ptr<bool> alive = alive_;
  office::SetChangeHandler(client_.commandBars(), [this, alive] {
    win::PostUiTask([this, alive] {
      if (alive.lock()) RebuildBars();
    });
  });
  refresh_ = std::make_unique<vcl::TTimer>();
  refresh_->Interval = 1000u;
  refresh_->OnTimer = [this](vcl::TObject*) {
    std::size_t count = 0;
    store::EntryId id = client_.FolderId(current_);
    if (!id.empty() && client_.store().CountItems(id, &count).ok() &&
        static_cast<long>(count) != shownCount_) {
      RebuildItems();
    }
  };
  RebuildBars();
  RebuildFolders();
  OpenFolder(current_);
}

ExplorerWindow::~ExplorerWindow() {
  *alive_ = false;
  refresh_.reset();
  if (client_.commandBars()) office::SetChangeHandler(client_.commandBars(), nullptr);
}

void ExplorerWindow::Show() { form_->Show(); }

vcl::TNotifyEvent ExplorerWindow::Later(std::function<void()> act) {
  std::weak_ptr<bool> alive = alive_;
  return [alive, act = std::move(act)](vcl::TObject*) {
    win::PostUiTask([alive, act] {
      if (alive.lock()) act();
    });
  };
}

std::vector<vcl::TControl*> ExplorerWindow::Children(vcl::TWinControl* panel) {
  std::vector<vcl::TControl*> children;
  for (int i = 0; i < panel->ControlCount(); ++i) children.push_back(panel->Controls(i));
  return children;
}

void ExplorerWindow::Clear(vcl::TWinControl* panel) {
  while (panel->ControlCount() > 0) panel->RemoveControl(panel->Controls(panel->ControlCount() - 1));
}

void ExplorerWindow::RebuildBars() {
  Clear(menuRow_);
  Clear(toolRow_);
  _CommandBars* bars = client_.commandBars();
  if (!bars) return;
  int x = 4;
  for (const com::ComPtr<CommandBarControl>& control :
       Controls(BarControls(bars, office::kMenuBarName).Get())) {
    if (!IsOn(&CommandBarControl::get_Visible, control.Get())) continue;
    vcl::TButton* button = menuRow_->Add<vcl::TButton>();
    button->Caption = CaptionOf(control.Get());
    button->SetBounds(x, 3, 100, kBarHeight - 6);
    FitWidth(button);
    com::ComPtr<CommandBarPopup> popup = control.As<CommandBarPopup>();
    button->OnClick = Later([this, left = x, popup] {
      com::ComPtr<CommandBarControls> items;
      if (popup) popup->get_Controls(items.Put());
      ShowDropDown(left, 2 * kBarHeight, items.Get());
    });
    x += button->Width + 2;
  }
  x = 4;
  for (const com::ComPtr<CommandBarControl>& control :
       Controls(BarControls(bars, office::kStandardBarName).Get())) {
    if (!IsOn(&CommandBarControl::get_Visible, control.Get())) continue;
    vcl::TButton* button = toolRow_->Add<vcl::TButton>();
    button->Caption = CaptionOf(control.Get());
    button->Enabled = IsOn(&CommandBarControl::get_Enabled, control.Get());
    button->SetBounds(x, 3, 96, kBarHeight - 6);
    x += FitWidth(button) + 2;
    com::ComPtr<CommandBarControl> held = control;
    button->OnClick = Later([this, held] { Run(held.Get()); });
  }
  const std::pair<const char16_t*, std::function<void()>> own[] = {
      {u"Cut", [this] { Cut(); }},
      {u"Actions...", [this] { OpenContextMenu(); }},
  };
  for (const auto& [caption, act] : own) {
    vcl::TButton* button = toolRow_->Add<vcl::TButton>();
    button->Caption = caption;
    button->SetBounds(x, 3, 80, kBarHeight - 6);
    x += FitWidth(button) + 2;
    button->OnClick = Later(act);
  }
  // An add-in's buttons never run off the window: it grows to hold the bar.
  if (x + 2 > form_->ClientWidth) form_->ClientWidth = x + 2;
}

void ExplorerWindow::Run(CommandBarControl* control) {
  bool cancelled = false;
  office::FireClick(control, &cancelled);
  RunUiTasks();
  int id = 1;
  control->get_Id(&id);
  // The client's own commands, unless an add-in cancelled them.
  if (id != 1 && !cancelled) {
    const std::u16string caption = CaptionOf(control);
    if (caption == u"Delete") {
      client_.DeleteSelection();
    } else if (caption == u"Move to Folder...") {
      Cut();
      return;
    }
  }
  RebuildItems();
}

void ExplorerWindow::RebuildFolders() {
  Clear(folderPane_);
  folderPaths_.clear();
  ListFolders(client_.store(), client_.store().topFolderId(), "", &folderPaths_);
  int y = 4;
  for (const std::string& path : folderPaths_) {
    int depth = 0;
    for (char c : path) depth += c == '\\';
    std::string name = path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
    vcl::TButton* open = folderPane_->Add<vcl::TButton>();
    open->SetBounds(4 + 12 * depth, y, kFolderWidth - 70 - 12 * depth, kRowHeight);
    vcl::FitCaption(*open, Literal(win::Utf8ToUtf16(name)));
    open->OnClick = Later([this, path] { OpenFolder(path); });
    vcl::TButton* paste = folderPane_->Add<vcl::TButton>();
    paste->Caption = u"Paste";
    paste->SetBounds(kFolderWidth - 62, y, 56, kRowHeight);
    paste->Enabled = !cut_.empty();
    paste->OnClick = Later([this, path] { PasteInto(path); });
    y += kRowHeight + 2;
  }
}

void ExplorerWindow::OpenFolder(const std::string& path) {
  HideDropDown();
  if (!client_.ShowFolder(path)) return;
  current_ = path;
  firstRow_ = 0;
  form_->Caption = path + " - Quorvane Mail";
  RebuildItems();
}

void ExplorerWindow::RebuildItems() {
  Clear(itemPane_);
  rows_.clear();
  items_.clear();
  com::ComPtr<MAPIFolder> folder = client_.Folder(current_);
  com::ComPtr<_Items> items;
  if (folder) folder->get_Items(items.Put());
  LONG count = 0;
  if (items) items->get_Count(&count);
  shownCount_ = count;
  if (firstRow_ >= count) firstRow_ = 0;
  int y = 4;
  for (LONG i = firstRow_ + 1; i <= count && i <= firstRow_ + kRowsPerPage; ++i) {
    com::ComPtr<IDispatch> item;
    if (FAILED(items->Item(com::VariantI4(i), item.Put())) || !item) continue;
    std::u16string line;
    if (com::ComPtr<_MailItem> mail = item.As<_MailItem>()) {
      BSTR sender = nullptr, subject = nullptr;
      mail->get_SenderName(&sender);
      mail->get_Subject(&subject);
      line = Text(sender) + u"  -  " + Text(subject);
    } else if (com::ComPtr<OutlookItem> other = item.As<OutlookItem>()) {
      BSTR subject = nullptr;
      other->get_Subject(&subject);
      line = Text(subject);
    }
    vcl::TCheckBox* row = itemPane_->Add<vcl::TCheckBox>();
    row->SetBounds(6, y, itemPane_->Width - 12, kRowHeight);
    vcl::FitCaption(*row, Literal(line));
    row->OnClick = [this](vcl::TObject*) { UpdateSelection(); };
    row->OnMouseDown = [this](vcl::TObject*, vcl::TMouseButton button, vcl::TShiftState, int, int) {
      if (button == vcl::mbRight) OpenContextMenu();
    };
    rows_.push_back(row);
    items_.push_back(item);
    y += kRowHeight;
  }
  if (count > kRowsPerPage) {
    vcl::TButton* newer = itemPane_->Add<vcl::TButton>();
    newer->Caption = u"< Newer";
    newer->SetBounds(6, y + 6, 90, kRowHeight);
    newer->Enabled = firstRow_ > 0;
    newer->OnClick = Later([this] {
      firstRow_ = std::max(0, firstRow_ - kRowsPerPage);
      RebuildItems();
    });
    vcl::TButton* older = itemPane_->Add<vcl::TButton>();
    older->Caption = u"Older >";
    older->SetBounds(100, y + 6, 90, kRowHeight);
    older->Enabled = firstRow_ + kRowsPerPage < count;
    older->OnClick = Later([this] {
      firstRow_ += kRowsPerPage;
      RebuildItems();
    });
  }
  status_->Caption = std::to_string(count) + " items in " + current_ +
                     (cut_.empty() ? std::string() : ", " + std::to_string(cut_.size()) + " cut");
  UpdateSelection();
}

void ExplorerWindow::SetChecked(int row, bool checked) {
  if (row >= 0 && row < static_cast<int>(rows_.size())) rows_[row]->Checked = checked;
  UpdateSelection();
}

void ExplorerWindow::UpdateSelection() {
  std::vector<IDispatch*> selected;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->Checked) selected.push_back(items_[i].Get());
  }
  if (client_.explorer()) outlook::SelectItems(client_.explorer(), selected);
}

void ExplorerWindow::Cut() {
  cut_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i]->Checked) cut_.push_back(items_[i]);
  }
  cutFrom_ = current_;
  RebuildFolders();
  status_->Caption = std::to_string(cut_.size()) + " cut from " + current_ +
                     ": press Paste beside the folder they go to";
}

void ExplorerWindow::PasteInto(const std::string& path) {
  if (cut_.empty()) return;
  // The paste comes from the folder the mails were cut in, as a drag from
  // its list onto the folder would.
  if (current_ != cutFrom_) OpenFolder(cutFrom_);
  std::vector<IDispatch*> selection;
  for (const com::ComPtr<IDispatch>& item : cut_) selection.push_back(item.Get());
  outlook::SelectItems(client_.explorer(), selection);
  client_.PasteInto(path);
  cut_.clear();
  RebuildFolders();
  RebuildItems();
}

std::vector<std::u16string> ExplorerWindow::OpenContextMenu() {
  int selected = 0;
  for (vcl::TCheckBox* row : rows_) selected += row->Checked ? 1 : 0;
  client_.ContextMenuUpdate(selected > 1);
  com::ComPtr<CommandBarControls> controls =
      BarControls(client_.commandBars(), office::kContextMenuName);
  ShowDropDown(itemPane_->Left + 40, itemPane_->Top + 40, controls.Get());
  std::vector<std::u16string> captions;
  for (vcl::TButton* b : dropDownButtons_) captions.push_back(b->Caption);
  return captions;
}

void ExplorerWindow::ShowDropDown(int left, int top, CommandBarControls* controls) {
  HideDropDown();
  int y = 2;
  for (const com::ComPtr<CommandBarControl>& control : Controls(controls)) {
    if (!IsOn(&CommandBarControl::get_Visible, control.Get())) continue;
    vcl::TButton* button = dropDown_->Add<vcl::TButton>();
    button->Caption = CaptionOf(control.Get());
    button->Enabled = IsOn(&CommandBarControl::get_Enabled, control.Get());
    button->SetBounds(2, y, 196, kRowHeight);
    y += kRowHeight + 2;
    com::ComPtr<CommandBarControl> held = control;
    button->OnClick = Later([this, held] {
      HideDropDown();
      Run(held.Get());
    });
    dropDownControls_.push_back(control);
    dropDownButtons_.push_back(button);
  }
  dropDown_->SetBounds(left, top, 200, y + 2);
  dropDown_->Visible = !dropDownButtons_.empty();
  dropDown_->BringToFront();
}

void ExplorerWindow::HideDropDown() {
  Clear(dropDown_);
  dropDownControls_.clear();
  dropDownButtons_.clear();
  dropDown_->Visible = false;
}

bool ExplorerWindow::ClickDropDown(std::u16string_view caption) {
  for (vcl::TButton* button : dropDownButtons_) {
    if (std::u16string(button->Caption) == caption && button->Enabled) {
      button->Click();
      RunUiTasks();
      return true;
    }
  }
  return false;
}

bool ExplorerWindow::ClickToolbar(std::u16string_view caption) {
  for (int i = 0; i < toolRow_->ControlCount(); ++i) {
    vcl::TControl* button = toolRow_->Controls(i);
    if (std::u16string(button->Caption) == caption && button->Enabled) {
      button->Click();
      RunUiTasks();
      return true;
    }
  }
  return false;
}

std::vector<std::u16string> ExplorerWindow::ToolbarCaptions() const {
  std::vector<std::u16string> captions;
  for (int i = 0; i < toolRow_->ControlCount(); ++i) captions.push_back(toolRow_->Controls(i)->Caption);
  return captions;
}

}  // namespace host
