#include "platform/mapi/table.h"

#include <algorithm>
#include <cstring>

namespace mapi {

HRESULT Table::SetColumns(LPSPropTagArray columns, ULONG) {
  if (HRESULT f = Fault("SetColumns")) return f;
  if (!columns) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mutex_);
  columns_.assign(columns->aulPropTag, columns->aulPropTag + columns->cValues);
  return S_OK;
}

HRESULT Table::Restrict(LPSRestriction restriction, ULONG) {
  if (HRESULT f = Fault("Restrict")) return f;
  std::lock_guard<std::mutex> lock(mutex_);
  view_.clear();
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (Matches(rows_[i], restriction)) view_.push_back(i);
  cursor_ = 0;
  return S_OK;
}

HRESULT Table::FindRow(LPSRestriction restriction, BOOKMARK origin, ULONG flags) {
  if (HRESULT f = Fault("FindRow")) return f;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t start = origin == BOOKMARK_BEGINNING ? 0
                      : origin == BOOKMARK_END     ? view_.size()
                      : origin == BOOKMARK_CURRENT ? cursor_
                                                   : view_.size() + 1;
  if (start > view_.size()) return MAPI_E_INVALID_PARAMETER;
  if (flags & DIR_BACKWARD) {
    for (std::size_t i = start; i-- > 0;) {
      if (Matches(rows_[view_[i]], restriction)) {
        cursor_ = i;
        return S_OK;
      }
    }
  } else {
    for (std::size_t i = start; i < view_.size(); ++i) {
      if (Matches(rows_[view_[i]], restriction)) {
        cursor_ = i;
        return S_OK;
      }
    }
  }
  return MAPI_E_NOT_FOUND;
}

HRESULT Table::QueryRows(LONG rowCount, ULONG, LPSRowSet* rows) {
  if (HRESULT f = Fault("QueryRows")) return f;
  if (!rows) return MAPI_E_INVALID_PARAMETER;
  *rows = nullptr;
  std::lock_guard<std::mutex> lock(mutex_);
  std::size_t left = cursor_ < view_.size() ? view_.size() - cursor_ : 0;
  std::size_t n = rowCount > 0 ? std::min<std::size_t>(static_cast<std::size_t>(rowCount), left) : 0;
  LPVOID mem = nullptr;
  SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SRowSet) + sizeof(SRow) * (n ? n - 1 : 0)), &mem);
  if (FAILED(sc)) return sc;
  auto* set = static_cast<SRowSet*>(mem);
  set->cRows = 0;
  SizedSPropTagArray(1, none) = {0, {0}};
  for (std::size_t i = 0; i < n; ++i) {
    SRow& row = set->aRow[i];
    std::memset(&row, 0, sizeof row);
    std::vector<ULONG> cols = columns_;
    std::vector<ULONG> buf(cols.size() + 1);
    buf[0] = static_cast<ULONG>(cols.size());
    std::copy(cols.begin(), cols.end(), buf.begin() + 1);
    auto* tags = cols.empty() ? reinterpret_cast<SPropTagArray*>(&none)
                              : reinterpret_cast<SPropTagArray*>(buf.data());
    HRESULT hr = CopyProps(rows_[view_[cursor_ + i]], tags, &row.cValues, &row.lpProps);
    if (FAILED(hr)) {
      FreeProws(set);
      return hr;
    }
    set->cRows = static_cast<ULONG>(i + 1);
  }
  cursor_ += n;
  *rows = set;
  return S_OK;
}

HRESULT Table::GetRowCount(ULONG, ULONG* count) {
  if (HRESULT f = Fault("GetRowCount")) return f;
  if (!count) return MAPI_E_INVALID_PARAMETER;
  std::lock_guard<std::mutex> lock(mutex_);
  *count = static_cast<ULONG>(view_.size());
  return S_OK;
}

HRESULT Table::SeekRow(BOOKMARK origin, LONG rowCount, LONG* sought) {
  std::lock_guard<std::mutex> lock(mutex_);
  long long base = origin == BOOKMARK_BEGINNING ? 0
                   : origin == BOOKMARK_END     ? static_cast<long long>(view_.size())
                   : origin == BOOKMARK_CURRENT ? static_cast<long long>(cursor_)
                                                : -1;
  if (base < 0) return MAPI_E_INVALID_PARAMETER;
  long long target = std::clamp<long long>(base + rowCount, 0, static_cast<long long>(view_.size()));
  if (sought) *sought = static_cast<LONG>(target - base);
  cursor_ = static_cast<std::size_t>(target);
  return S_OK;
}

}  // namespace mapi
