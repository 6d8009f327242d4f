// Any bytes as a record log: the reader must neither crash nor leave the list
// unsorted, and must agree with record-by-record insertion.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "graph/graph_data.h"
#include "mail/record_lookup.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {
constexpr char kStore[] = "S";
constexpr char kPath[] = "C:\\fuzz\\log.txt";
std::filesystem::path g_Root;
void RemoveRoot() {
  std::error_code ec;
  std::filesystem::remove_all(g_Root, ec);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static bool ready = [] {
    // A folder of this process's own: fuzzers run side by side would otherwise
    // overwrite each other's input between writing and reading it.
    g_Root = std::filesystem::temp_directory_path() / ("qv_graph_fuzz_drive." + std::to_string(std::random_device{}()));
    std::error_code ec;
    std::filesystem::create_directories(g_Root / "fuzz", ec);
    std::atexit(RemoveRoot);
    win::SetDriveRoot(g_Root.string());
    return !ec;
  }();
  if (!ready) return 0;
  {
    std::ofstream out(win::HostPath(kPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  RecordLogFile stream;
  if (!stream.Open(kPath)) return 0;
  GraphNodeList list;
  ReadGraphNodes(stream, list, kStore);

  GraphNodeList inserted;
  for (std::size_t offset = (size / 850) * 850; offset >= 850;) {
    offset -= 850;
    std::string record(reinterpret_cast<const char*>(data) + offset, 849);
    auto node = std::make_unique<_GraphNodeStruct>();
    if (ParseGraphRecord(record, kStore, static_cast<std::int32_t>(offset), *node)) {
      InsertGraphNode(inserted, std::move(node));
    }
  }
  if (list.size() != inserted.size()) std::abort();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (std::string(list[i]->code) != inserted[i]->code || list[i]->sender != inserted[i]->sender ||
        list[i]->recordOffset != inserted[i]->recordOffset) {
      std::abort();
    }
    if (i > 0) {
      int pos = 0;
      if (!FindGraphNodePos(list, &pos, list[i]->received, list[i]->sender) ||
          pos != static_cast<int>(i)) {
        std::abort();
      }
    }
  }
  win::ClearRecordedMessageBoxes();
  return 0;
}
