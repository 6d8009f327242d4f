// The record log's layout as its readers here need it; the file format itself
// belongs to the log service.
#pragma once

#include <cstddef>

#include "services/record_log_format.h"

inline constexpr std::size_t kRecordSize = record_log::kRecordSize;
// Bytes read per record; the record's last byte is always NUL.
inline constexpr std::size_t kRecordTextMax = record_log::kRecordSize - 1;
