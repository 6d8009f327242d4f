#include "host/explorer_folder_tree.h"

#include <set>

#include "platform/win/wide.h"

namespace host {
namespace {

// Unread mail is counted from a folder's listing; a folder this large is
// listed again only when its total changes, so that a refresh stays cheap.
constexpr std::size_t kRecountAlways = 5000;

}  // namespace

ExplorerFolderTree::ExplorerFolderTree(vcl::TTreeView* view, store::MessageStore& store)
    : view_(view), store_(store) {
  view_->OnChange = [this](vcl::TObject*) {
    vcl::TTreeNode* node = view_->Selected();
    if (node && OnOpen) OnOpen(node->Data);
  };
  Refresh();
}

void ExplorerFolderTree::List(const store::EntryId& parent, const std::string& prefix, int depth,
                              std::vector<Folder>* out) {
  std::vector<store::FolderInfo> folders;
  if (!store_.ListFolders(parent, &folders).ok()) return;
  for (const store::FolderInfo& f : folders) {
    if (f.defaultItemType != store::kMailItems) continue;
    Folder folder;
    folder.path = prefix.empty() ? f.name : prefix + "\\" + f.name;
    folder.name = f.name;
    folder.depth = depth;
    folder.id = f.id;
    out->push_back(folder);
    List(f.id, folder.path, depth + 1, out);
  }
}

ExplorerFolderTree::Counts ExplorerFolderTree::CountsOf(const Folder& folder) {
  Counts counts;
  if (!store_.CountItems(folder.id, &counts.total).ok()) return counts;
  auto known = counts_.find(folder.id);
  if (known != counts_.end() && known->second.total == counts.total && counts.total >= kRecountAlways) {
    return known->second;
  }
  std::vector<store::ItemInfo> items;
  if (store_.ListItems(folder.id, &items, store::ItemListing::kNoMailRead).ok()) {
    counts.total = items.size();
    for (const store::ItemInfo& item : items) counts.unread += item.unread ? 1 : 0;
  }
  counts_[folder.id] = counts;
  return counts;
}

std::u16string ExplorerFolderTree::Label(const Folder& folder) {
  std::u16string label = win::Utf8ToUtf16(folder.name);
  if (folder.total == 0) return label;
  return label + u" (" + win::Utf8ToUtf16(std::to_string(folder.unread)) + u"/" +
         win::Utf8ToUtf16(std::to_string(folder.total)) + u")";
}

void ExplorerFolderTree::Refresh() {
  std::vector<Folder> folders;
  List(store_.topFolderId(), "", 0, &folders);
  for (Folder& f : folders) {
    Counts c = CountsOf(f);
    f.total = c.total;
    f.unread = c.unread;
  }
  bool sameShape = folders.size() == folders_.size();
  for (std::size_t i = 0; sameShape && i < folders.size(); ++i) {
    sameShape = folders[i].path == folders_[i].path && folders[i].id == folders_[i].id;
  }
  if (sameShape) {
    for (const Folder& f : folders) {
      vcl::TTreeNode* node = NodeOf(f.path);
      if (!node) continue;
      const std::u16string label = Label(f);
      if (node->Text() != label) node->SetText(label);
      if (node->Bold() != (f.unread > 0)) node->SetBold(f.unread > 0);
    }
    folders_ = std::move(folders);
    return;
  }
  Rebuild(folders);
  folders_ = std::move(folders);
}

void ExplorerFolderTree::Rebuild(const std::vector<Folder>& folders) {
  const std::string selected = SelectedPath();
  std::set<std::string> collapsed;
  for (const auto& [path, node] : nodes_) {
    if (node->Count() > 0 && !node->Expanded()) collapsed.insert(path);
  }
  view_->BeginUpdate();
  view_->Clear();
  nodes_.clear();
  paths_.clear();
  for (const Folder& f : folders) {
    const std::size_t cut = f.path.rfind('\\');
    vcl::TTreeNode* parent = cut == std::string::npos ? nullptr : NodeOf(f.path.substr(0, cut));
    vcl::TTreeNode* node = view_->Add(parent, Label(f));
    node->Data = f.path;
    node->SetBold(f.unread > 0);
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

void ExplorerFolderTree::MailRead(const std::string& path) {
  for (Folder& f : folders_) {
    if (f.path != path || f.unread == 0) continue;
    --f.unread;
    counts_[f.id].unread = f.unread;
    if (vcl::TTreeNode* node = NodeOf(path)) {
      node->SetText(Label(f));
      node->SetBold(f.unread > 0);
    }
  }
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
