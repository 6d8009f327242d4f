// The explorer's folder tree: the store's mail folders in their hierarchy
// below the top folder, each with its unread and total counts, unread ones in
// bold. Refresh reads the store again and keeps the selected folder, the
// expanded ones and the scroll position; folders made or removed meanwhile,
// by the add-in or by another program, appear or go. Reading the store (Scan)
// may run on another thread; showing what it found (Apply) runs on the
// interface thread.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/store/message_store.h"
#include "platform/vcl/comctrls.h"

namespace host {

struct FolderCounts {
  std::size_t total = 0;
  std::size_t unread = 0;
};

// One mail folder as a scan of the store found it.
struct ScannedFolder {
  std::string path;  // below the top folder: "Inbox", "Work\Old"
  std::string name;
  store::EntryId id;
  FolderCounts counts;
  bool listed = false;                  // the scan listed its mails:
  std::vector<store::ItemInfo> listing;  // these
};

// The mail folders below the top folder in tree order, with their counts.
// Unread mail is counted from a folder's listing (of its file names, looking
// at no mail file); a large folder whose total is what `known` holds keeps its
// known counts, so that a scan stays cheap, unless it is `relist`. Reads the store only: safe on any thread.
std::vector<ScannedFolder> ScanFolders(store::MessageStore& store, const std::map<store::EntryId, FolderCounts>& known,
                                       const store::EntryId& relist = {});

class ExplorerFolderTree {
 public:
  ExplorerFolderTree(vcl::TTreeView* view, store::MessageStore& store);
  ExplorerFolderTree(const ExplorerFolderTree&) = delete;
  ExplorerFolderTree& operator=(const ExplorerFolderTree&) = delete;

  // Reads the folders and their counts again, now.
  void Refresh();
  // Shows the folders of a scan; keeps the listings it made of large folders.
  void Apply(std::vector<ScannedFolder> folders);
  // A large folder's listing, kept from a scan or from the list, while its
  // total is still the one last counted; taken out of the tree. Opening a
  // large folder so costs no listing (the next scan lists it again).
  std::optional<std::vector<store::ItemInfo>> TakeListing(const store::EntryId& folder);
  void KeepListing(const store::EntryId& folder, std::vector<store::ItemInfo> listing);
  // The counts shown, by folder, for the next scan.
  const std::map<store::EntryId, FolderCounts>& Known() const { return counts_; }

  // The mail folders' paths below the top folder ("Inbox", "Work\Old"), in tree order.
  const std::vector<std::string>& Paths() const { return paths_; }
  // The selected folder's path; empty for none.
  std::string SelectedPath() const;
  // Selects the folder without telling OnOpen; false when there is none of that path.
  bool SelectPath(const std::string& path);
  // The folder under this point of the view's client area; empty for none.
  std::string PathAt(int x, int y) const;
  vcl::TTreeNode* NodeOf(const std::string& path) const;
  // A folder's counts as last read (zero for none).
  FolderCounts CountsOf(const std::string& path) const;
  // The shown folder's mails were listed: these are its counts now.
  void Counted(const std::string& path, FolderCounts counts);
  // A mail of the folder was read: one unread fewer, without reading the store.
  void MailRead(const std::string& path);

  // The user moved the selection to this folder.
  std::function<void(const std::string& path)> OnOpen;

 private:
  void Rebuild(const std::vector<ScannedFolder>& folders);
  void Relabel(const ScannedFolder& folder);
  static std::u16string Label(const ScannedFolder& folder);

  vcl::TTreeView* view_;
  store::MessageStore& store_;
  std::vector<ScannedFolder> folders_;
  std::vector<std::string> paths_;
  std::map<std::string, vcl::TTreeNode*> nodes_;
  std::map<store::EntryId, FolderCounts> counts_;
  std::map<store::EntryId, std::vector<store::ItemInfo>> listings_;
};

}  // namespace host
