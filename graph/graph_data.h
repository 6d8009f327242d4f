// The graph's data: one node per mail of the default store, read from the
// record log newest first and merged so that a mail's several records become
// one node. A mail is its received time (compared as a number) together with
// its sender name (compared byte by byte); the EntryID plays no part, since a
// move changes it.
//
// A node list is kept sorted by received time, then sender name, both
// ascending. Entries may be null once plotting has moved a node elsewhere.
// Everything here runs on whichever thread calls it and touches no window.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

class RecordLogFile;

// One plotted mail; only what plotting, sorting and merging need. The rest of
// the mail's details is read again from its record (recordOffset).
struct _GraphNodeStruct {
  float x = 0;                 // spam score, line field 3
  float y = 0;                 // non-spam score, line field 4
  std::int32_t recordOffset = 0;  // byte offset of the record in the log
  char code[4] = {};           // first three characters of line field 1
  std::string sender;          // line field 6
  std::string received;        // line field 11, OLE date as "%.14f" text
  BYTE deleted = 0;            // 1 when line field 7 is the Deleted Items path

  _GraphNodeStruct() = default;
  _GraphNodeStruct(const _GraphNodeStruct&) = delete;
  _GraphNodeStruct& operator=(const _GraphNodeStruct&) = delete;

  bool HasCode(std::string_view c) const { return std::string_view(code) == c; }
};

// A list owns its nodes; removing an entry destroys its node.
using GraphNodeList = std::vector<std::unique_ptr<_GraphNodeStruct>>;

// A decimal text as the reader takes it: the leading number, 0 when there is
// none (or it is not finite).
double GraphNumber(std::string_view text);

// Fills a node from one record's text (up to its first NUL). False when the
// record lacks one of line fields 1 to 11 or belongs to another store.
bool ParseGraphRecord(std::string_view text, std::string_view defaultStoreId,
                      std::int32_t offset, _GraphNodeStruct& node);

// Bisection by (received, sender). True with the node's index when a node of
// the same mail is listed; false with the index where one would go.
bool FindGraphNodePos(const GraphNodeList& list, int* position, std::string_view received,
                      std::string_view sender);

// The older record's node merged into the listed node of the same mail:
// a listed "RL" outside Deleted Items takes the older code and scores; a
// listed correction ("R...") over a filter record ("N...") takes its scores.
void MergeGraphNode(_GraphNodeStruct& listed, const _GraphNodeStruct& older);

// Sorted insertion: true when inserted, false when merged into the listed node
// of the same mail (the new node, from an older record, is destroyed).
bool InsertGraphNode(GraphNodeList& list, std::unique_ptr<_GraphNodeStruct> node);

// Seeks to offset and reads count bytes into buffer (bytes past the end read
// as NUL). A file error is shown in a "File Error" box with the system's text
// and the call returns false; the caller goes on.
bool ReadLogRecordAt(RecordLogFile& stream, std::size_t count, std::int64_t offset, char* buffer);

// Reads every whole record of the log, from the last one to the first, into
// the list (merged with what it holds, which counts as newer). Records of
// other stores and records that cannot be parsed are skipped. A torn last
// record (the size is no whole number of records) is left out, so the reading
// starts at the last whole record. When cancel is given and becomes non-zero,
// reading stops after the record in hand.
void ReadGraphNodes(RecordLogFile& stream, GraphNodeList& list, std::string_view defaultStoreId,
                    const std::atomic<BYTE>* cancel = nullptr);
