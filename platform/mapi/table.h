// A MAPI table over rows computed when it was made.
#pragma once

#include <mutex>
#include <vector>

#include "platform/mapi/props.h"

namespace mapi {

class Table : public com::ComObject<IMAPITable> {
 public:
  Table(std::vector<PropList> rows, std::vector<ULONG> columns)
      : rows_(std::move(rows)), columns_(std::move(columns)) {
    for (std::size_t i = 0; i < rows_.size(); ++i) view_.push_back(i);
  }

  HRESULT SetColumns(LPSPropTagArray columns, ULONG flags) override;
  HRESULT Restrict(LPSRestriction restriction, ULONG flags) override;
  HRESULT FindRow(LPSRestriction restriction, BOOKMARK origin, ULONG flags) override;
  HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet* rows) override;
  HRESULT GetRowCount(ULONG flags, ULONG* count) override;
  HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* sought) override;

 private:
  std::mutex mutex_;
  std::vector<PropList> rows_;
  std::vector<std::size_t> view_;  // rows that pass the restriction, in order
  std::vector<ULONG> columns_;
  std::size_t cursor_ = 0;  // index into view_
};

}  // namespace mapi
