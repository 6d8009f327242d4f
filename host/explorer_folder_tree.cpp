#include "host/explorer_folder_tree.h"

#include <set>

#include "platform/win/wide.h"

namespace host {
namespace {

// A folder this large is listed again (for its unread mail) only when its
// total changes.
constexpr std::size_t kRecountAlways = 5000;

void List(store::MessageStore& store, const store::EntryId& parent, const std::string& prefix,
          std::vector<ScannedFolder>* out) {
  std::vector<store::FolderInfo> folders;
  if (!store.ListFolders(parent, &folders).ok()) return;
  for (const store::FolderInfo& f : folders) {
    if (f.defaultItemType != store::kMailItems) continue;
    ScannedFolder folder;
    folder.path = prefix.empty() ? f.name : prefix + "\\" + f.name;
    folder.name = f.name;
    folder.id = f.id;
    out->push_back(folder);
    List(store, f.id, folder.path, out);
  }
}

void Count(store::MessageStore& store, const std::map<store::EntryId, FolderCounts>& known, bool relist,
           ScannedFolder* folder) {
  FolderCounts& counts = folder->counts;
  if (!store.CountItems(folder->id, &counts.total).ok()) return;
  auto it = known.find(folder->id);
  if (!relist && it != known.end() && it->second.total == counts.total && counts.total >= kRecountAlways) {
    counts = it->second;
    return;
  }
  // The counts need only the file names; so does the list that takes the listing.
  folder->listed = store.ListItems(folder->id, &folder->listing, store::ItemListing::kNamesOnly).ok();
  if (folder->listed) {
    counts.total = folder->listing.size();
    for (const store::ItemInfo& item : folder->listing) counts.unread += item.unread ? 1 : 0;
  }
}

}  // namespace

std::vector<ScannedFolder> ScanFolders(store::MessageStore& store, const std::map<store::EntryId, FolderCounts>& known,
                                       const store::EntryId& relist) {
  std::vector<ScannedFolder> folders;
  List(store, store.topFolderId(), "", &folders);
  for (ScannedFolder& f : folders) Count(store, known, f.id == relist, &f);
  return folders;
}

ExplorerFolderTree::ExplorerFolderTree(vcl::TTreeView* view, store::MessageStore& store)
    : view_(view), store_(store) {
  view_->OnChange = [this](vcl::TObject*) {
    vcl::TTreeNode* node = view_->Selected();
    if (node && OnOpen) OnOpen(node->Data);
  };
  Refresh();
}

std::u16string ExplorerFolderTree::Label(const ScannedFolder& folder) {
  std::u16string label = win::Utf8ToUtf16(folder.name);
  if (folder.counts.total == 0) return label;
  return label + u" (" + win::Utf8ToUtf16(std::to_string(folder.counts.unread)) + u"/" +
         win::Utf8ToUtf16(std::to_string(folder.counts.total)) + u")";
}

void ExplorerFolderTree::Refresh() { Apply(ScanFolders(store_, counts_)); }

void ExplorerFolderTree::Apply(std::vector<ScannedFolder> folders) {
  std::map<store::EntryId, std::vector<store::ItemInfo>> kept;
  for (ScannedFolder& f : folders) {
    counts_[f.id] = f.counts;
    auto old = listings_.find(f.id);
    if (f.listed && f.listing.size() >= kRecountAlways) {
      kept[f.id] = std::move(f.listing);
    } else if (!f.listed && old != listings_.end() && old->second.size() == f.counts.total) {
      kept[f.id] = std::move(old->second);
    }
    f.listing.clear();
  }
  // Listings of folders gone, grown or shrunk are of no use.
  listings_ = std::move(kept);
  bool sameShape = folders.size() == folders_.size();
  for (std::size_t i = 0; sameShape && i < folders.size(); ++i) {
    sameShape = folders[i].path == folders_[i].path && folders[i].id == folders_[i].id;
  }
  if (sameShape) {
    for (const ScannedFolder& f : folders) Relabel(f);
  } else {
    Rebuild(folders);
  }
  folders_ = std::move(folders);
}

void ExplorerFolderTree::Relabel(const ScannedFolder& f) {
  vcl::TTreeNode* node = NodeOf(f.path);
  if (!node) return;
  const std::u16string label = Label(f);
  if (node->Text() != label) node->SetText(label);
  if (node->Bold() != (f.counts.unread > 0)) node->SetBold(f.counts.unread > 0);
}

void ExplorerFolderTree::Rebuild(const std::vector<ScannedFolder>& folders) {
  const std::string selected = SelectedPath();
  std::set<std::string> collapsed;
  for (const auto& [path, node] : nodes_) {
    if (node->Count() > 0 && !node->Expanded()) collapsed.insert(path);
  }
  view_->BeginUpdate();
  view_->Clear();
  nodes_.clear();
  paths_.clear();
  for (const ScannedFolder& f : folders) {
    const std::size_t cut = f.path.rfind('\\');
    vcl::TTreeNode* parent = cut == std::string::npos ? nullptr : NodeOf(f.path.substr(0, cut));
    vcl::TTreeNode* node = view_->Add(parent, Label(f));
    node->Data = f.path;
    node->SetBold(f.counts.unread > 0);
    nodes_[f.path] = node;
    paths_.push_back(f.path);
  }
  // New folders show expanded; the user's collapsed ones stay collapsed.
  for (const auto& [path, node] : nodes_) {
    if (node->Count() > 0 && !collapsed.count(path)) node->Expand();
  }
  if (vcl::TTreeNode* node = NodeOf(selected)) view_->Select(node);
  view_->EndUpdate();
}

std::optional<std::vector<store::ItemInfo>> ExplorerFolderTree::TakeListing(const store::EntryId& folder) {
  auto it = listings_.find(folder);
  if (it == listings_.end()) return std::nullopt;
  std::optional<std::vector<store::ItemInfo>> listing(std::move(it->second));
  listings_.erase(it);
  auto known = counts_.find(folder);
  if (known == counts_.end() || known->second.total != listing->size()) return std::nullopt;
  return listing;
}

void ExplorerFolderTree::KeepListing(const store::EntryId& folder, std::vector<store::ItemInfo> listing) {
  if (listing.size() >= kRecountAlways) listings_[folder] = std::move(listing);
}

FolderCounts ExplorerFolderTree::CountsOf(const std::string& path) const {
  for (const ScannedFolder& f : folders_) {
    if (f.path == path) return f.counts;
  }
  return {};
}

void ExplorerFolderTree::Counted(const std::string& path, FolderCounts counts) {
  for (ScannedFolder& f : folders_) {
    if (f.path != path) continue;
    f.counts = counts;
    counts_[f.id] = counts;
    Relabel(f);
  }
}

void ExplorerFolderTree::MailRead(const std::string& path) {
  FolderCounts c = CountsOf(path);
  if (c.unread == 0) return;
  --c.unread;
  Counted(path, c);
}

std::string ExplorerFolderTree::SelectedPath() const {
  vcl::TTreeNode* node = view_->Selected();
  return node ? node->Data : std::string();
}

bool ExplorerFolderTree::SelectPath(const std::string& path) {
  vcl::TTreeNode* node = NodeOf(path);
  if (!node) return false;
  view_->BeginUpdate();
  view_->Select(node);
  view_->EndUpdate();
  return true;
}

std::string ExplorerFolderTree::PathAt(int x, int y) const {
  vcl::TTreeNode* node = view_->GetNodeAt(x, y);
  return node ? node->Data : std::string();
}

vcl::TTreeNode* ExplorerFolderTree::NodeOf(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

}  // namespace host
