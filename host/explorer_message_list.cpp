#include "host/explorer_message_list.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "platform/win/wide.h"

namespace host {
namespace {

constexpr const char16_t* kColumnCaptions[] = {u"From", u"Subject", u"Received", u"Size"};
constexpr int kColumnWidths[] = {200, 380, 130, 70};

// Case-blind order of texts, as lists sort names.
bool LessText(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    auto low = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    return low(x) < low(y);
  });
}

// Takes a fresh listing's read state and, where it looked at the file, the
// size; true when the row changed. A size the row did not know yet is no
// change: the row was not drawn with another.
bool Update(store::ItemInfo* shown, const store::ItemInfo& fresh) {
  bool changed = false;
  if (shown->unread != fresh.unread) {
    shown->unread = fresh.unread;
    changed = true;
  }
  if (fresh.fileKnown && (!shown->fileKnown || shown->size != fresh.size)) {
    changed = changed || (shown->fileKnown && shown->size != fresh.size);
    shown->size = fresh.size;
    shown->creationMicros = fresh.creationMicros;
    shown->fileKnown = true;
  }
  return changed;
}

}  // namespace

std::u16string ReceivedText(std::int64_t micros) {
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm local{};
  if (const std::tm* t = std::localtime(&seconds)) local = *t;
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return win::Utf8ToUtf16(text);
}

std::u16string SizeText(std::uint64_t bytes) {
  const std::uint64_t kb = std::max<std::uint64_t>(1, (bytes + 1023) / 1024);
  return win::Utf8ToUtf16(std::to_string(kb) + " KB");
}

ExplorerMessageList::ExplorerMessageList(vcl::TListView* view, store::MessageStore& store)
    : view_(view), store_(store) {
  for (int c = 0; c < 4; ++c) {
    view_->AddColumn(kColumnCaptions[c], kColumnWidths[c], c == 3 ? vcl::taRightJustify : vcl::taLeftJustify);
  }
  view_->OnData = [this](vcl::TObject*, int index, vcl::TListRow& row) { row = RowText(index); };
  view_->OnColumnClick = [this](vcl::TObject*, int column) { SortBy(static_cast<MessageColumn>(column)); };
  view_->SetSortMark(static_cast<int>(sortColumn_), ascending_);
}

void ExplorerMessageList::Open(const store::EntryId& folder) {
  std::vector<store::ItemInfo> listing;
  if (!folder.empty()) store_.ListItems(folder, &listing, store::ItemListing::kNamesOnly);
  OpenWith(folder, std::move(listing));
}

std::vector<store::ItemInfo> ExplorerMessageList::TakeListing() {
  std::vector<store::ItemInfo> listing = std::move(listing_);
  listing_.clear();
  order_.clear();
  Reindex();
  view_->ItemCount = 0;
  return listing;
}

void ExplorerMessageList::OpenWith(const store::EntryId& folder, std::vector<store::ItemInfo> listing) {
  folder_ = folder;
  Replace(std::move(listing));
  Sort();
  view_->ItemCount = Count();
  if (Count() > 0) view_->TopIndex = 0;
}

bool ExplorerMessageList::Refresh() {
  std::vector<store::ItemInfo> fresh;
  if (folder_.empty() || !store_.ListItems(folder_, &fresh, store::ItemListing::kNamesOnly).ok()) return false;
  return RefreshWith(std::move(fresh));
}

std::size_t ExplorerMessageList::Unread() const {
  std::size_t n = 0;
  for (const store::ItemInfo& info : listing_) n += info.unread ? 1 : 0;
  return n;
}

bool ExplorerMessageList::RefreshWith(std::vector<store::ItemInfo> fresh) {
  bool same = fresh.size() == listing_.size();
  bool readChanged = false;
  // The store lists a folder in one order: the same mails mostly come in the same places.
  bool inPlace = same;
  for (std::size_t i = 0; inPlace && i < fresh.size(); ++i) inPlace = fresh[i].id == listing_[i].id;
  if (inPlace) {
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      readChanged = Update(&listing_[i], fresh[i]) || readChanged;
    }
  } else if (same) {
    const std::unordered_map<store::EntryId, int>& index = Index();
    for (const store::ItemInfo& f : fresh) {
      auto it = index.find(f.id);
      if (it == index.end()) {
        same = false;
        break;
      }
      readChanged = Update(&At(it->second), f) || readChanged;
    }
  }
  if (same) {
    Discard(std::move(fresh));
    if (readChanged) view_->InvalidateRows();
    return readChanged;
  }
  const std::vector<store::EntryId> selected = SelectedIds();
  const store::EntryId current = CurrentId();
  const int top = view_->TopIndex;
  const store::EntryId topId = top >= 0 && top < Count() ? At(top).id : store::EntryId();
  Replace(std::move(fresh));
  Sort();
  view_->ItemCount = Count();
  Select(selected, current);
  // The first row shown stays where it was; when it went, the row now at its place.
  const int topRow = RowOf(topId);
  if (Count() > 0) view_->TopIndex = topRow >= 0 ? topRow : std::min(std::max(top, 0), Count() - 1);
  return true;
}

const ExplorerMessageList::Header& ExplorerMessageList::HeaderOf(const store::ItemInfo& info) {
  auto it = headers_.find(info.id);
  if (it != headers_.end()) return it->second;
  Header h;
  h.receivedMicros = info.receivedMicros;
  std::shared_ptr<const store::Item> item;
  if (store_.ReadItem(info.id, &item).ok() && item) {
    const store::MailContent& c = item->content;
    h.from = win::Utf8ToUtf16(c.senderName.empty() ? c.senderEmail : c.senderName);
    h.subject = win::Utf8ToUtf16(c.subject);
    if (!info.receivedKnown) h.receivedMicros = item->info.receivedMicros;
  }
  return headers_.emplace(info.id, std::move(h)).first->second;
}

vcl::TListRow ExplorerMessageList::RowText(int row) {
  vcl::TListRow r;
  if (row < 0 || row >= Count()) return r;
  store::ItemInfo& info = At(row);
  // A listing of names only: the file's size is looked at for the rows shown.
  store_.CompleteFileInfo(&info);
  const Header& h = HeaderOf(info);
  r.Cells = {h.from, h.subject, ReceivedText(h.receivedMicros), SizeText(info.size)};
  r.Bold = info.unread;
  return r;
}

void ExplorerMessageList::SortBy(MessageColumn column) {
  const std::vector<store::EntryId> selected = SelectedIds();
  const store::EntryId current = CurrentId();
  if (column == sortColumn_) {
    ascending_ = !ascending_;
  } else {
    sortColumn_ = column;
    // Times and sizes read best largest first, names from A.
    ascending_ = column == MessageColumn::kFrom || column == MessageColumn::kSubject;
  }
  Sort();
  view_->SetSortMark(static_cast<int>(sortColumn_), ascending_);
  view_->ItemCount = Count();
  Select(selected, current);
  const int row = RowOf(current);
  if (row >= 0) view_->TopIndex = std::max(0, row - view_->VisibleRowCount() / 2);
}

void ExplorerMessageList::Sort() {
  if (sortColumn_ == MessageColumn::kReceived) store_.CompleteReceivedTimes(&listing_);
  if (sortColumn_ == MessageColumn::kSize) {
    for (store::ItemInfo& info : listing_) store_.CompleteFileInfo(&info);
  }
  order_.resize(listing_.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  const std::vector<store::ItemInfo>& l = listing_;
  const bool up = ascending_;
  // Equal keys keep received order, newest first.
  auto newer = [&l](std::uint32_t a, std::uint32_t b) { return l[a].receivedMicros > l[b].receivedMicros; };
  std::stable_sort(order_.begin(), order_.end(), newer);
  switch (sortColumn_) {
    case MessageColumn::kReceived:
      if (up) std::reverse(order_.begin(), order_.end());
      break;
    case MessageColumn::kSize:
      std::stable_sort(order_.begin(), order_.end(), [&l, up](std::uint32_t a, std::uint32_t b) {
        return up ? l[a].size < l[b].size : l[a].size > l[b].size;
      });
      break;
    case MessageColumn::kFrom:
    case MessageColumn::kSubject: {
      // Sorting by a text reads every mail's header once.
      const bool from = sortColumn_ == MessageColumn::kFrom;
      std::vector<const std::u16string*> key(l.size());
      for (std::size_t i = 0; i < l.size(); ++i) {
        const Header& h = HeaderOf(l[i]);
        key[i] = from ? &h.from : &h.subject;
      }
      std::stable_sort(order_.begin(), order_.end(), [&key, up](std::uint32_t a, std::uint32_t b) {
        return up ? LessText(*key[a], *key[b]) : LessText(*key[b], *key[a]);
      });
      break;
    }
  }
  Reindex();
}

void ExplorerMessageList::Replace(std::vector<store::ItemInfo> listing) {
  Discard(std::exchange(listing_, std::move(listing)));
}

void ExplorerMessageList::Discard(std::vector<store::ItemInfo> listing) {
  // Freeing a hundred thousand entries would hold up the window: a large
  // listing goes on another thread.
  if (listing.size() < 4096) return;
  if (discarding_.valid()) discarding_.wait();
  discarding_ = std::async(std::launch::async, [old = std::move(listing)]() mutable { old = {}; });
}

void ExplorerMessageList::Reindex() {
  indexed_ = false;
  rowOf_.clear();
  // Headers of mails gone from the folder are of no further use.
  if (headers_.size() > 2 * listing_.size() + 1024) {
    const std::unordered_map<store::EntryId, int>& index = Index();
    for (auto it = headers_.begin(); it != headers_.end();) it = index.count(it->first) ? std::next(it) : headers_.erase(it);
  }
}

const std::unordered_map<store::EntryId, int>& ExplorerMessageList::Index() const {
  if (!indexed_) {
    rowOf_.clear();
    rowOf_.reserve(order_.size());
    for (int row = 0; row < Count(); ++row) rowOf_[At(row).id] = row;
    indexed_ = true;
  }
  return rowOf_;
}

int ExplorerMessageList::RowOf(const store::EntryId& id) const {
  if (id.empty()) return -1;
  const std::unordered_map<store::EntryId, int>& index = Index();
  auto it = index.find(id);
  return it == index.end() ? -1 : it->second;
}

std::vector<store::EntryId> ExplorerMessageList::SelectedIds() const {
  std::vector<store::EntryId> ids;
  for (int row : view_->Selection()) {
    if (row >= 0 && row < Count()) ids.push_back(At(row).id);
  }
  return ids;
}

store::EntryId ExplorerMessageList::CurrentId() const {
  const int row = view_->ItemIndex();
  return row >= 0 && row < Count() ? At(row).id : store::EntryId();
}

void ExplorerMessageList::Select(const std::vector<store::EntryId>& ids, const store::EntryId& current) {
  std::vector<int> rows;
  for (const store::EntryId& id : ids) {
    const int row = RowOf(id);
    if (row >= 0) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  view_->SetSelection(rows, RowOf(current));
}

void ExplorerMessageList::MarkRead(const store::EntryId& id) {
  const int row = RowOf(id);
  if (row < 0 || !At(row).unread) return;
  At(row).unread = false;
  view_->InvalidateRows();
}

}  // namespace host
