// The explorer's folder tree: the store's mail folders in their hierarchy
// below the top folder, each with its unread and total counts, unread ones in
// bold. Refresh reads the store again and keeps the selected folder, the
// expanded ones and the scroll position; folders made or removed meanwhile,
// by the add-in or by another program, appear or go.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/store/message_store.h"
#include "platform/vcl/comctrls.h"

namespace host {

class ExplorerFolderTree {
 public:
  ExplorerFolderTree(vcl::TTreeView* view, store::MessageStore& store);
  ExplorerFolderTree(const ExplorerFolderTree&) = delete;
  ExplorerFolderTree& operator=(const ExplorerFolderTree&) = delete;

  // Reads the folders and their counts again.
  void Refresh();
  // The mail folders' paths below the top folder ("Inbox", "Work\Old"), in tree order.
  const std::vector<std::string>& Paths() const { return paths_; }
  // The selected folder's path; empty for none.
  std::string SelectedPath() const;
  // Selects the folder without telling OnOpen; false when there is none of that path.
  bool SelectPath(const std::string& path);
  // The folder under this point of the view's client area; empty for none.
  std::string PathAt(int x, int y) const;
  vcl::TTreeNode* NodeOf(const std::string& path) const;
  // A mail of the folder was read: one unread fewer, without reading the store.
  void MailRead(const std::string& path);

  // The user moved the selection to this folder.
  std::function<void(const std::string& path)> OnOpen;

 private:
  struct Folder {
    std::string path;
    std::string name;
    int depth = 0;
    store::EntryId id;
    std::size_t total = 0;
    std::size_t unread = 0;
  };
  struct Counts {
    std::size_t total = 0;
    std::size_t unread = 0;
  };
  void List(const store::EntryId& parent, const std::string& prefix, int depth, std::vector<Folder>* out);
  Counts CountsOf(const Folder& folder);
  void Rebuild(const std::vector<Folder>& folders);
  static std::u16string Label(const Folder& folder);

  vcl::TTreeView* view_;
  store::MessageStore& store_;
  std::vector<Folder> folders_;
  std::vector<std::string> paths_;
  std::map<std::string, vcl::TTreeNode*> nodes_;
  // The last counts by folder id, with the total they were read at.
  std::map<store::EntryId, Counts> counts_;
};

}  // namespace host
