#include "host/explorer_window.h"

#include <algorithm>
#include <map>
#include <optional>

#include "platform/office/explorer_bars.h"
#include "platform/outlook/driver.h"
#include "platform/store/entry_id.h"
#include "platform/win/ui_thread.h"
#include "platform/win/wide.h"

namespace host {
namespace {

constexpr int kWidth = 1100, kHeight = 720;
constexpr int kToolBarHeight = 30, kStatusHeight = 22, kFolderWidth = 240, kGap = 3;
// The list takes this part of the height beside the tree; the reading pane the rest.
constexpr double kListShare = 0.45;
// The store is read again this often, on another thread (folders made by
// another program show so late at most, or once a slow reading is done).
constexpr unsigned kRefreshMs = 1000;
// A larger selection reaches the explorer only when a command needs it,
// since each selected mail is an item object.
constexpr int kEagerSelection = 1000;

std::u16string Number(std::size_t n) { return win::Utf8ToUtf16(std::to_string(n)); }

}  // namespace

// What the reading thread found.
struct ExplorerWindow::StoreReading {
  std::uint64_t generation = 0;
  std::vector<ScannedFolder> folders;
  store::EntryId folder;  // the folder shown when the reading began
  bool listed = false;
  std::vector<store::ItemInfo> items;
};

ExplorerWindow::ExplorerWindow(MailClient& client)
    : client_(client),
      form_(std::make_unique<vcl::TForm>()),
      contextMenu_(std::make_unique<vcl::TPopupMenu>()),
      faces_(std::make_unique<vcl::TImageList>()),
      alive_(std::make_shared<bool>(true)) {
  BuildLayout();
  // The bars change under the add-in's hands; redraw once it is done.
  std::weak_ptr<bool> alive = alive_;
  office::SetChangeHandler(client_.commandBars(), [this, alive] {
    win::PostUiTask([this, alive] {
      if (auto a = alive.lock(); a && *a) RebuildBars();
    });
  });
  refresh_ = std::make_unique<vcl::TTimer>();
  refresh_->Interval = kRefreshMs;
  refresh_->OnTimer = [this](vcl::TObject*) { Tick(); };
  RebuildBars();
  OpenFolder(current_);
}

ExplorerWindow::~ExplorerWindow() {
  *alive_ = false;
  refresh_.reset();
  // The store outlives the window; the reading must not.
  if (reader_.joinable()) reader_.join();
  if (client_.commandBars()) office::SetChangeHandler(client_.commandBars(), nullptr);
}

void ExplorerWindow::BuildLayout() {
  form_->Name = "frmExplorer";
  form_->Caption = u"Inbox - Quorvane Mail";
  form_->ClientWidth = kWidth;
  form_->ClientHeight = kHeight;
  form_->Position = vcl::poScreenCenter;
  form_->OnClose = [](vcl::TObject*, vcl::TCloseAction&) {
    if (vcl::Application) vcl::Application->Terminate();
  };
  menuBar_ = form_->Add<vcl::TMainMenu>();
  menuBar_->Name = "menuBar";
  menuBar_->SetBounds(0, 0, kWidth, menuBar_->Height);
  menuBar_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight;
  const int barTop = menuBar_->Height;
  toolBar_ = form_->Add<vcl::TToolBar>();
  toolBar_->Name = "toolBar";
  toolBar_->ShowCaptions = true;
  toolBar_->List = true;
  toolBar_->ButtonHeight = kToolBarHeight - 6;
  toolBar_->SetBounds(0, barTop, kWidth, kToolBarHeight);
  toolBar_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight;

  const int top = barTop + kToolBarHeight;
  const int bottom = kHeight - kStatusHeight;
  folderView_ = form_->Add<vcl::TTreeView>();
  folderView_->Name = "tvFolders";
  folderView_->SetBounds(0, top, kFolderWidth, bottom - top);
  folderView_->Anchors = vcl::akLeft | vcl::akTop | vcl::akBottom;
  const int listLeft = kFolderWidth + kGap;
  const int listHeight = static_cast<int>((bottom - top) * kListShare);
  messageView_ = form_->Add<vcl::TListView>();
  messageView_->Name = "lvMessages";
  messageView_->SetBounds(listLeft, top, kWidth - listLeft, listHeight);
  messageView_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight;
  messageView_->DragMode = vcl::dmAutomatic;
  readingArea_ = form_->Add<vcl::TPanel>();
  readingArea_->Name = "pnlReading";
  readingArea_->BevelOuter = vcl::bvNone;
  readingArea_->SetBounds(listLeft, top + listHeight + kGap, kWidth - listLeft, bottom - top - listHeight - kGap);
  readingArea_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight | vcl::akBottom;
  statusBar_ = form_->Add<vcl::TStatusBar>();
  statusBar_->Name = "sbStatus";
  statusBar_->SetBounds(0, bottom, kWidth, kStatusHeight);
  statusBar_->Anchors = vcl::akLeft | vcl::akRight | vcl::akBottom;

  folders_ = std::make_unique<ExplorerFolderTree>(folderView_, client_.store());
  messages_ = std::make_unique<ExplorerMessageList>(messageView_, client_.store());
  readingPane_ = std::make_unique<ExplorerReadingPane>(readingArea_);

  std::weak_ptr<bool> alive = alive_;
  auto later = [alive](std::function<void()> act) {
    win::PostUiTask([alive, act = std::move(act)] {
      if (auto a = alive.lock(); a && *a) act();
    });
  };
  folders_->OnOpen = [this, later](const std::string& path) {
    if (path != current_) later([this, path] { OpenFolder(path); });
  };
  messageView_->OnSelectItem = [this, later](vcl::TObject*) {
    // What the explorer holds is stale from now on, whenever it is next asked for.
    selectionPushed_ = false;
    if (selectionPosted_) return;
    selectionPosted_ = true;
    later([this] { SelectionChanged(); });
  };
  messageView_->OnContextPopup = [this](vcl::TObject*, int x, int y) {
    // The row under the pointer is selected already; the add-in reads it now.
    PushSelection();
    client_.ContextMenuUpdate(messageView_->SelCount() > 1);
    FillMenu(contextMenu_->Items, VisibleControls(client_.commandBars(), office::kContextMenuName), Later());
    contextMenu_->Popup(x, y);
  };
  auto keys = [this, later](vcl::TObject*, int& key, vcl::TShiftState shift) {
    const bool ctrl = (shift & vcl::ssCtrl) != 0;
    std::function<void()> act;
    if (ctrl && key == 'X') act = [this] { Cut(); };
    if (ctrl && key == 'V') act = [this] { PasteHere(); };
    if (!ctrl && key == vcl::VK_DELETE) act = [this] { DeleteSelection(); };
    if (!ctrl && key == vcl::VK_F5) act = [this] { RefreshNow(); };
    if (!act) return;
    key = 0;
    later(act);
  };
  messageView_->OnKeyDown = keys;
  folderView_->OnKeyDown = keys;
  folderView_->OnDragOver = [this](vcl::TObject*, vcl::TObject*, int x, int y, bool& accept) {
    const std::string path = folders_->PathAt(x, y);
    accept = !path.empty() && path != current_;
  };
  folderView_->OnDragDrop = [this, later](vcl::TObject*, vcl::TObject*, int x, int y) {
    const std::string path = folders_->PathAt(x, y);
    // The dragged rows are the selection now, whatever the list does next.
    PushSelection();
    later([this, path] { DropOn(path); });
  };
}

void ExplorerWindow::Show() { form_->Show(); }

RunControl ExplorerWindow::Later() {
  std::weak_ptr<bool> alive = alive_;
  return [this, alive](const com::ComPtr<CommandBarControl>& control) {
    win::PostUiTask([this, alive, control] {
      if (auto a = alive.lock(); a && *a) Run(control.Get());
    });
  };
}

void ExplorerWindow::RebuildBars() {
  _CommandBars* bars = client_.commandBars();
  if (!bars) return;
  FillMenu(menuBar_->Items, VisibleControls(bars, office::kMenuBarName), Later());
  const int width = FillToolBar(toolBar_, faces_.get(), VisibleControls(bars, office::kStandardBarName), Later());
  // An add-in's buttons never run off the window: it grows to hold the bar.
  if (width + 4 > form_->ClientWidth) form_->ClientWidth = width + 4;
}

void ExplorerWindow::Run(CommandBarControl* control) {
  PushSelection();
  bool cancelled = false;
  office::FireClick(control, &cancelled);
  RunUiTasks();
  int id = 1;
  control->get_Id(&id);
  // The client's own commands, unless an add-in cancelled them.
  if (id != 1 && !cancelled) {
    const std::u16string caption = ShownCaption(control);
    if (caption == u"Delete") {
      client_.DeleteSelection();
    } else if (caption == u"Move to Folder...") {
      Cut();
      return;
    }
  }
  RefreshNow();
}

void ExplorerWindow::OpenFolder(const std::string& path) {
  contextMenu_->CloseUp();
  if (!client_.ShowFolder(path)) {
    folders_->SelectPath(current_);
    return;
  }
  current_ = path;
  folders_->SelectPath(path);
  form_->Caption = path + " - Quorvane Mail";
  ++generation_;
  // A large folder's listing stays with the tree for the next opening; one
  // the tree holds opens at once, and the next reading checks it.
  const store::EntryId id = client_.FolderId(path);
  if (messages_->Count() > 0) folders_->KeepListing(messages_->Folder(), messages_->TakeListing());
  if (std::optional<std::vector<store::ItemInfo>> listing = folders_->TakeListing(id)) {
    messages_->OpenWith(id, std::move(*listing));
    relistShown_ = true;
  } else {
    messages_->Open(id);
  }
  folders_->Counted(path, {static_cast<std::size_t>(messages_->Count()), messages_->Unread()});
  shownMail_.clear();
  readingPane_->Clear(u"");
  selectionPushed_ = false;
  PushSelection();
  ShowStatus();
}

void ExplorerWindow::SetChecked(int row, bool checked) {
  std::vector<int> rows = messageView_->Selection();
  if (checked) {
    rows.push_back(row);
  } else {
    rows.erase(std::remove(rows.begin(), rows.end(), row), rows.end());
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  messageView_->SetSelection(rows, checked ? row : (rows.empty() ? -1 : rows.back()));
  SelectionChanged();
}

void ExplorerWindow::SelectionChanged() {
  selectionPosted_ = false;
  selectionPushed_ = false;
  if (messageView_->SelCount() <= kEagerSelection) PushSelection();
  ShowCurrentMail();
  ShowStatus();
}

com::ComPtr<IDispatch> ExplorerWindow::ItemOf(const store::EntryId& id) const {
  com::ComPtr<_NameSpace> ns;
  BSTR mapi = com::BstrFromUtf8("MAPI");
  client_.application()->GetNamespace(mapi, ns.Put());
  SysFreeString(mapi);
  com::ComPtr<IDispatch> item;
  if (!ns) return item;
  BSTR entry = com::BstrFromUtf8(store::EntryIdToHex(id));
  VARIANT storeId = com::VariantBstr(win::Utf8ToUtf16(store::EntryIdToHex(client_.store().storeId())));
  ns->GetItemFromID(entry, storeId, item.Put());
  VariantClear(&storeId);
  SysFreeString(entry);
  return item;
}

void ExplorerWindow::PushSelection() {
  if (selectionPushed_ || !client_.explorer()) return;
  selectionPushed_ = true;
  std::vector<com::ComPtr<IDispatch>> held;
  std::vector<IDispatch*> items;
  for (const store::EntryId& id : messages_->SelectedIds()) {
    if (com::ComPtr<IDispatch> item = ItemOf(id)) {
      items.push_back(item.Get());
      held.push_back(item);
    }
  }
  outlook::SelectItems(client_.explorer(), items);
}

void ExplorerWindow::ShowCurrentMail() {
  const int selected = messageView_->SelCount();
  const store::EntryId current = selected == 1 ? messages_->SelectedIds().front() : store::EntryId();
  if (current == shownMail_) return;
  shownMail_ = current;
  if (current.empty()) {
    readingPane_->Clear(selected > 1 ? Number(static_cast<std::size_t>(selected)) + u" mails selected" : u"");
    return;
  }
  std::shared_ptr<const store::Item> item;
  if (!client_.store().ReadItem(current, &item).ok() || !item) {
    readingPane_->Clear(u"The mail cannot be read.");
    return;
  }
  readingPane_->Show(*item);
  // A mail shown is a mail read.
  if (item->info.unread && client_.store().SetUnread(current, false).ok()) {
    messages_->MarkRead(current);
    folders_->MailRead(current_);
  }
}

void ExplorerWindow::ShowStatus() {
  const std::size_t unread = messages_->Unread();
  std::u16string text = Number(static_cast<std::size_t>(messages_->Count())) + u" items, " + Number(unread) +
                        u" unread";
  const int selected = messageView_->SelCount();
  if (selected > 1) text += u", " + Number(static_cast<std::size_t>(selected)) + u" selected";
  if (!cut_.empty()) {
    text += u"; " + Number(cut_.size()) + u" cut from " + win::Utf8ToUtf16(cutFrom_) +
            u": open the folder they go to and press Ctrl+V";
  }
  statusBar_->SimpleText = text;
}

void ExplorerWindow::Cut() {
  cut_ = messages_->SelectedIds();
  cutFrom_ = current_;
  ShowStatus();
}

void ExplorerWindow::PasteInto(const std::string& path) {
  if (cut_.empty()) return;
  // The paste comes from the folder the mails were cut in, as a drag from
  // its list onto the folder would.
  if (current_ != cutFrom_) OpenFolder(cutFrom_);
  messages_->Select(cut_, cut_.front());
  selectionPushed_ = false;
  PushSelection();
  client_.PasteInto(path);
  cut_.clear();
  RefreshNow();
}

void ExplorerWindow::PasteHere() {
  const std::string target = current_;
  if (cut_.empty() || target == cutFrom_) return;
  PasteInto(target);
  OpenFolder(target);
}

void ExplorerWindow::DeleteSelection() {
  if (messageView_->SelCount() == 0) return;
  PushSelection();
  client_.DeleteSelection();
  RefreshNow();
}

void ExplorerWindow::DropOn(const std::string& path) {
  if (path.empty() || path == current_ || messageView_->SelCount() == 0) return;
  PushSelection();
  client_.PasteInto(path);
  RefreshNow();
}

std::vector<std::u16string> ExplorerWindow::OpenContextMenu() {
  int row = messageView_->ItemIndex();
  if (row < 0 && messages_->Count() > 0) row = 0;
  const vcl::TRect r = messageView_->ItemRect(row);
  const vcl::TPoint at = messageView_->ClientToScreen(vcl::TPoint{r.Left + 40, r.Bottom});
  messageView_->OnContextPopup(messageView_, at.X, at.Y);
  std::vector<std::u16string> captions;
  for (int i = 0; i < contextMenu_->Items->Count(); ++i) {
    captions.push_back(WithoutAccessKey(contextMenu_->Items->Items(i)->Caption()));
  }
  return captions;
}

bool ExplorerWindow::ClickDropDown(std::u16string_view caption) {
  for (int i = 0; i < contextMenu_->Items->Count(); ++i) {
    vcl::TMenuItem* item = contextMenu_->Items->Items(i);
    if (WithoutAccessKey(item->Caption()) == caption && item->Enabled) {
      contextMenu_->CloseUp();
      item->Click();
      RunUiTasks();
      return true;
    }
  }
  return false;
}

std::vector<vcl::TControl*> ExplorerWindow::ToolbarButtons() const {
  std::vector<vcl::TControl*> buttons;
  for (int i = 0; i < toolBar_->ButtonCount(); ++i) {
    vcl::TToolButton* b = toolBar_->Buttons(i);
    if (b->Style != vcl::tbsSeparator) buttons.push_back(b);
  }
  return buttons;
}

std::vector<std::u16string> ExplorerWindow::ToolbarCaptions() const {
  std::vector<std::u16string> captions;
  for (vcl::TControl* b : ToolbarButtons()) captions.push_back(b->Caption);
  return captions;
}

bool ExplorerWindow::ClickToolbar(std::u16string_view caption) {
  for (vcl::TControl* button : ToolbarButtons()) {
    if (std::u16string(button->Caption) == caption && button->Enabled) {
      button->Click();
      RunUiTasks();
      return true;
    }
  }
  return false;
}

void ExplorerWindow::RefreshNow() {
  ++generation_;
  // The shown folder first: its counts spare the tree a second listing.
  if (messages_->Refresh()) {
    selectionPushed_ = false;
    SelectionChanged();
  }
  folders_->Counted(current_, {static_cast<std::size_t>(messages_->Count()), messages_->Unread()});
  folders_->Refresh();
  if (!folders_->NodeOf(current_)) {
    // The folder shown went (another program removed it).
    OpenFolder("Inbox");
    return;
  }
  if (folders_->SelectedPath() != current_) folders_->SelectPath(current_);
  ShowStatus();
}

void ExplorerWindow::Tick() {
  if (reading_) return;
  if (reader_.joinable()) reader_.join();  // done: its result has come
  reading_ = true;
  auto reading = std::make_shared<StoreReading>();
  reading->generation = generation_;
  reading->folder = messages_->Folder();
  std::map<store::EntryId, FolderCounts> known = folders_->Known();
  const store::EntryId relist = relistShown_ ? reading->folder : store::EntryId();
  store::MessageStore& store = client_.store();
  std::weak_ptr<bool> alive = alive_;
  reader_ = std::thread([this, alive, reading, known = std::move(known), relist, &store] {
    // The scan lists the shown folder when it is small, when its count
    // changed or when asked: that listing is the list's.
    reading->folders = ScanFolders(store, known, relist);
    for (ScannedFolder& f : reading->folders) {
      if (f.id != reading->folder || !f.listed) continue;
      reading->listed = true;
      reading->items = std::move(f.listing);
      f.listing.clear();
    }
    win::PostUiTask([this, alive, reading] {
      if (auto a = alive.lock(); !a || !*a) return;
      reading_ = false;
      if (reading->generation == generation_) ApplyReading(*reading);
    });
  });
}

void ExplorerWindow::ApplyReading(StoreReading& reading) {
  folders_->Apply(std::move(reading.folders));
  if (!folders_->NodeOf(current_)) {
    // The folder shown went (another program removed it).
    OpenFolder("Inbox");
    return;
  }
  if (folders_->SelectedPath() != current_) folders_->SelectPath(current_);
  if (reading.listed && reading.folder == messages_->Folder()) {
    relistShown_ = false;
    if (messages_->RefreshWith(std::move(reading.items))) {
      selectionPushed_ = false;
      SelectionChanged();
    }
    folders_->Counted(current_, {static_cast<std::size_t>(messages_->Count()), messages_->Unread()});
  }
  ShowStatus();
}

}  // namespace host
