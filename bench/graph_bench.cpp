// Graph load time: a record log of 100,000 records read into graph nodes, as
// the graph thread does it. Half the mails have a second, newer record (a
// correction or a move), so merging is part of the figure; received times are
// shuffled as a training run's folder walk leaves them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "graph/graph_data.h"
#include "mail/record_line.h"
#include "mail/record_lookup.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "services/record_log_format.h"

namespace {

constexpr int kRecords = 100000;
constexpr char kStore[] = "0000000038A1BB1005E5101AA1BB08002B2A56C20000";
constexpr char kPath[] = "C:\\Log\\log.txt";

void WriteLog() {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "qv_graph_bench";
  std::filesystem::create_directories(root / "Log");
  win::SetDriveRoot(root.string());
  std::mt19937 random(1);
  std::vector<int> mails(kRecords / 2);
  for (int i = 0; i < kRecords / 2; ++i) mails[i] = i;
  std::shuffle(mails.begin(), mails.end(), random);
  const char* first[] = {"TS", "TN", "NS", "NN", "WL"};
  const char* second[] = {"RS", "RN", "RL"};
  std::ofstream out(win::HostPath(kPath), std::ios::binary | std::ios::trunc);
  char record[record_log::kRecordSize];
  for (int pass = 0; pass < 2; ++pass) {
    for (int mail : mails) {
      RecordLine line;
      line.code = pass == 0 ? first[mail % 5] : second[mail % 3];
      line.entryId = "00000000" + std::to_string(mail);
      line.spamScore = static_cast<float>(random() % 1000) / 1000.0f;
      line.nonSpamScore = static_cast<float>(random() % 1000) / 1000.0f;
      line.docLength = 2000;
      line.senderName = "Sender " + std::to_string(mail % 977);
      line.folderPath = "Personal Folders\\Inbox";
      line.receivedTime = 44000.0 + mail / 97.0;
      line.storeId = kStore;
      line.creationTime = line.receivedTime;
      line.subject = "Subject of mail " + std::to_string(mail);
      record_log::LayRecord("26/12/26 10:00:00.000\t" + FormatRecordLine(line), record);
      out.write(record, sizeof record);
    }
  }
}

void BM_GraphLoad100k(benchmark::State& state) {
  WriteLog();
  std::size_t nodes = 0;
  for (auto _ : state) {
    RecordLogFile stream;
    if (!stream.Open(kPath)) {
      state.SkipWithError("log not opened");
      return;
    }
    GraphNodeList list;
    ReadGraphNodes(stream, list, kStore);
    nodes = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["records"] = kRecords;
  state.counters["nodes"] = static_cast<double>(nodes);
  std::filesystem::remove_all(std::filesystem::temp_directory_path() / "qv_graph_bench");
}
BENCHMARK(BM_GraphLoad100k)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
