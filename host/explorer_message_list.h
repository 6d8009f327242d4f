// The explorer's message list: the mails of one folder in the columns From,
// Subject, Received and Size, unread mail in bold, sortable by any column.
// The folder's listing (identifiers, delivery times, read state: what the
// file names tell) is held; a mail's size, sender and subject are read only
// when its row is drawn (or when the list is sorted by them), so a folder of a
// hundred thousand mails opens at the cost of reading its folder and one
// screen of mails.
#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/store/message_store.h"
#include "platform/vcl/comctrls.h"

namespace host {

enum class MessageColumn { kFrom = 0, kSubject = 1, kReceived = 2, kSize = 3 };

class ExplorerMessageList {
 public:
  ExplorerMessageList(vcl::TListView* view, store::MessageStore& store);
  ExplorerMessageList(const ExplorerMessageList&) = delete;
  ExplorerMessageList& operator=(const ExplorerMessageList&) = delete;

  // Shows this folder's mails, newest first; nothing selected.
  void Open(const store::EntryId& folder);
  // The same with a listing of the folder read before.
  void OpenWith(const store::EntryId& folder, std::vector<store::ItemInfo> listing);
  // The folder's listing, in the store's order, taken out of the list (which is empty then).
  std::vector<store::ItemInfo> TakeListing();
  // Reads the folder's listing again. The selected mails that remain stay
  // selected, the current one current, and the first row shown stays first;
  // false when nothing changed.
  bool Refresh();
  // The same with a listing of the folder read elsewhere (on another thread).
  bool RefreshWith(std::vector<store::ItemInfo> fresh);
  const store::EntryId& Folder() const { return folder_; }
  std::size_t Unread() const;
  // Sorts by the column; a second sort by the same column turns the order round.
  void SortBy(MessageColumn column);
  MessageColumn SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }

  int Count() const { return static_cast<int>(order_.size()); }
  const store::ItemInfo& Info(int row) const { return listing_.at(order_.at(static_cast<std::size_t>(row))); }
  // The selected rows' mails, in list order, and the current row's (empty for none).
  std::vector<store::EntryId> SelectedIds() const;
  store::EntryId CurrentId() const;
  // Selects the rows of these mails (those still listed).
  void Select(const std::vector<store::EntryId>& ids, const store::EntryId& current);
  // The mail was read: its row is no longer bold.
  void MarkRead(const store::EntryId& id);
  // The row's cells as the list shows them.
  vcl::TListRow RowText(int row);
  // Mails whose sender and subject were read so far (the lazy part's size).
  std::size_t HeadersRead() const { return headers_.size(); }

 private:
  struct Header {
    std::u16string from;
    std::u16string subject;
    std::int64_t receivedMicros = 0;
  };
  const Header& HeaderOf(const store::ItemInfo& info);
  void Sort();
  int RowOf(const store::EntryId& id) const;
  const std::unordered_map<store::EntryId, int>& Index() const;
  void Reindex();
  void Replace(std::vector<store::ItemInfo> listing);
  void Discard(std::vector<store::ItemInfo> listing);

  vcl::TListView* view_;
  store::MessageStore& store_;
  store::EntryId folder_;
  store::ItemInfo& At(int row) { return listing_[order_[static_cast<std::size_t>(row)]]; }
  const store::ItemInfo& At(int row) const { return listing_[order_[static_cast<std::size_t>(row)]]; }

  // The folder's listing as the store gave it, and the rows' order over it:
  // sorting moves indexes, not the listing's entries.
  std::vector<store::ItemInfo> listing_;
  std::vector<std::uint32_t> order_;
  std::future<void> discarding_;  // a listing no longer needed, being freed
  // Rows by mail, made when first asked for after a change of the rows: a
  // folder opened with nothing selected needs none.
  mutable std::unordered_map<store::EntryId, int> rowOf_;
  mutable bool indexed_ = false;
  std::unordered_map<store::EntryId, Header> headers_;
  MessageColumn sortColumn_ = MessageColumn::kReceived;
  bool ascending_ = false;
};

// "2026-12-07 10:00" in local time; "12 KB" (at least 1 KB, as mail clients count).
std::u16string ReceivedText(std::int64_t micros);
std::u16string SizeText(std::uint64_t bytes);

}  // namespace host
