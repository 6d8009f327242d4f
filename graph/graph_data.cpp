#include "graph/graph_data.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "mail/record_format.h"
#include "mail/record_lookup.h"
#include "platform/win/format_message.h"
#include "platform/win/message_box.h"

namespace {

// -1, 0 or 1 by received time, then sender bytes (char_traits<char> compares
// bytes as unsigned).
int CompareMail(double receivedA, std::string_view senderA, double receivedB,
                std::string_view senderB) {
  if (receivedA < receivedB) return -1;
  if (receivedA > receivedB) return 1;
  int c = senderA.compare(senderB);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

void ShowFileError(DWORD error) {
  std::string text = win::SystemMessageText(error);
  if (text.empty()) text = "File error " + std::to_string(error);
  MessageBoxA(nullptr, text.c_str(), "File Error", MB_OK);
}

}  // namespace

double GraphNumber(std::string_view text) {
  double value = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
  auto result = std::from_chars(first, last, value);
  if (result.ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

bool ParseGraphRecord(std::string_view text, std::string_view defaultStoreId, std::int32_t offset,
                      _GraphNodeStruct& node) {
  std::vector<std::string_view> fields = SplitRecordFields(text);
  if (fields.size() <= record_log::kReceivedField) return false;
  if (fields[record_log::kStoreIdField] != defaultStoreId) return false;
  std::string_view code = fields[record_log::kCodeField].substr(0, 3);
  std::memset(node.code, 0, sizeof node.code);
  std::memcpy(node.code, code.data(), code.size());
  node.x = static_cast<float>(GraphNumber(fields[record_log::kSpamScoreField]));
  node.y = static_cast<float>(GraphNumber(fields[record_log::kNonSpamScoreField]));
  node.sender.assign(fields[record_log::kSenderField]);
  node.deleted = fields[record_log::kFolderPathField] == record_log::kDeletedFolderPath ? 1 : 0;
  node.received.assign(fields[record_log::kReceivedField]);
  node.recordOffset = offset;
  return true;
}

bool FindGraphNodePos(const GraphNodeList& list, int* position, std::string_view received,
                      std::string_view sender) {
  const double key = GraphNumber(received);
  int low = 0;
  int high = static_cast<int>(list.size());
  while (low < high) {
    int middle = (low + high) / 2;
    const _GraphNodeStruct& node = *list[static_cast<std::size_t>(middle)];
    int c = CompareMail(key, sender, GraphNumber(node.received), node.sender);
    if (c > 0) {
      low = middle + 1;
    } else if (c < 0) {
      high = middle;
    } else {
      *position = middle;
      return true;
    }
  }
  *position = low;
  return false;
}

void MergeGraphNode(_GraphNodeStruct& listed, const _GraphNodeStruct& older) {
  if (listed.HasCode("RL") && !listed.deleted) {
    std::memcpy(listed.code, older.code, sizeof listed.code);
    listed.x = older.x;
    listed.y = older.y;
  } else if (listed.code[0] == 'R' && older.code[0] == 'N') {
    listed.x = older.x;
    listed.y = older.y;
  }
}

bool InsertGraphNode(GraphNodeList& list, std::unique_ptr<_GraphNodeStruct> node) {
  if (list.empty()) {
    list.push_back(std::move(node));
    return true;
  }
  int position = 0;
  if (!FindGraphNodePos(list, &position, node->received, node->sender)) {
    list.insert(list.begin() + position, std::move(node));
    return true;
  }
  MergeGraphNode(*list[static_cast<std::size_t>(position)], *node);
  return false;
}

bool ReadLogRecordAt(RecordLogFile& stream, std::size_t count, std::int64_t offset, char* buffer) {
  if (stream.ReadAt(offset, count, buffer)) return true;
  ShowFileError(stream.LastError());
  return false;
}

void ReadGraphNodes(RecordLogFile& stream, GraphNodeList& list, std::string_view defaultStoreId,
                    const std::atomic<BYTE>* cancel) {
  const std::int64_t size = stream.Size();
  if (size < 0) {
    ShowFileError(stream.LastError());
    return;
  }

  // Inserting one by one costs a list move per node, which grows with the
  // square of the log. The records are gathered newest first instead and
  // sorted stably once: within one mail the first node is then the newest,
  // and the older ones merge into it in the order the insertion would take.
  struct Entry {
    double received;
    std::unique_ptr<_GraphNodeStruct> node;
  };
  std::vector<Entry> entries;
  for (auto& node : list) {
    if (node) {
      double key = GraphNumber(node->received);
      entries.push_back(Entry{key, std::move(node)});
    }
  }
  list.clear();

  char record[kRecordSize];
  // A torn write leaves a partial record at the end; records start only at
  // whole multiples of the record size.
  for (std::int64_t position = (size / static_cast<std::int64_t>(kRecordSize)) * kRecordSize;;) {
    position -= static_cast<std::int64_t>(kRecordSize);
    if (position < 0) break;
    if (cancel && cancel->load(std::memory_order_acquire)) break;
    try {
      if (!ReadLogRecordAt(stream, kRecordTextMax, position, record)) continue;
      record[kRecordTextMax] = '\0';
      auto node = std::make_unique<_GraphNodeStruct>();
      if (!ParseGraphRecord(std::string_view(record), defaultStoreId,
                            static_cast<std::int32_t>(position), *node)) {
        continue;
      }
      double key = GraphNumber(node->received);
      entries.push_back(Entry{key, std::move(node)});
    } catch (const std::bad_alloc&) {
      // The record is lost; the others may still fit.
    }
  }

  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return CompareMail(a.received, a.node->sender, b.received, b.node->sender) < 0;
  });
  list.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size();) {
    Entry& leader = entries[i];
    std::size_t j = i + 1;
    for (; j < entries.size(); ++j) {
      const Entry& older = entries[j];
      if (CompareMail(leader.received, leader.node->sender, older.received, older.node->sender) != 0) {
        break;
      }
      MergeGraphNode(*leader.node, *older.node);
    }
    list.push_back(std::move(leader.node));
    i = j;
  }
}
