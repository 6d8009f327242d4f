#include "graph/graph_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "graph/graph_test_support.h"
#include "mail/record_lookup.h"
#include "platform/win/file.h"
#include "platform/win/thread.h"
#include "services/common.h"
#include "services/log_paths.h"
#include "services/log_test_support.h"

namespace {

using graph_test::kLogPath;
using graph_test::kStore;
using graph_test::Rec;

bool WaitUntil(const TGraphThread& thread) {
  for (int i = 0; i < 20000 && !thread.Done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return thread.Done();
}

std::vector<Rec> ManyMails(int count) {
  std::vector<Rec> records;
  for (int i = 0; i < count; ++i) records.push_back(Rec{.code = "TS", .received = 40000.0 + i});
  return records;
}

class GraphThreadTest : public ::testing::Test {
 protected:
  void TearDown() override {
    win::SetThreadFault(nullptr);
    win::SetFileFault(nullptr);
  }
  // Loads the record log on a graph thread; the number of nodes it read.
  std::size_t LoadOnThread() {
    RecordLogFile stream;
    EXPECT_TRUE(stream.Open(kLogPath));
    GraphNodeList list;
    TGraphThread thread;
    if (!thread.Start(&stream, &list, kStore)) return 0;
    EXPECT_TRUE(WaitUntil(thread));
    return list.size();  // read after the flag, as the window's timer does
  }
  graph_test::TempDrive drive_;
};

TEST_F(GraphThreadTest, ThreadFillsListThenSetsDone) {
  drive_.Write(graph_test::Bytes(ManyMails(50)));
  EXPECT_EQ(LoadOnThread(), 50u);
}

TEST_F(GraphThreadTest, NewStartWaitsForTheEarlierThread) {
  drive_.Write(graph_test::Bytes(ManyMails(3000)));
  RecordLogFile stream;
  ASSERT_TRUE(stream.Open(kLogPath));
  GraphNodeList first, second;
  TGraphThread thread;
  ASSERT_TRUE(thread.Start(&stream, &first, kStore));
  ASSERT_TRUE(thread.Start(&stream, &second, kStore));
  // The earlier thread has ended: its list is no longer written.
  const std::size_t firstSize = first.size();
  ASSERT_TRUE(WaitUntil(thread));
  EXPECT_EQ(second.size(), 3000u);
  EXPECT_EQ(first.size(), firstSize);
  EXPECT_LE(firstSize, 3000u);
}

// Freeing the loader while a thread reads stops it before the list goes away:
// it reads no record more, and it did not read to the end first.
TEST_F(GraphThreadTest, DestroyingStopsARunningThread) {
  drive_.Write(graph_test::Bytes(ManyMails(5000)));
  RecordLogFile stream;
  ASSERT_TRUE(stream.Open(kLogPath));
  auto list = std::make_unique<GraphNodeList>();
  std::atomic<bool> destroyed{false};
  std::atomic<int> readsAfter{0};
  win::SetFileFault([&](std::string_view operation, std::string_view) -> DWORD {
    if (operation == "ReadFile" && destroyed.load()) ++readsAfter;
    return 0;
  });
  {
    TGraphThread thread;
    ASSERT_TRUE(thread.Start(&stream, list.get(), kStore));
  }
  destroyed = true;
  const std::size_t size = list->size();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  win::SetFileFault(nullptr);
  EXPECT_EQ(readsAfter.load(), 0);
  EXPECT_EQ(list->size(), size);
  EXPECT_LT(size, 5000u);
  list.reset();
}

TEST_F(GraphThreadTest, FailedCreationStartsNothing) {
  drive_.Write(graph_test::Bytes(ManyMails(2)));
  RecordLogFile stream;
  ASSERT_TRUE(stream.Open(kLogPath));
  win::SetThreadFault([](LPTHREAD_START_ROUTINE) -> DWORD { return ERROR_NOT_ENOUGH_MEMORY; });
  GraphNodeList list;
  TGraphThread thread;
  EXPECT_FALSE(thread.Start(&stream, &list, kStore));
  EXPECT_FALSE(thread.Running());
  EXPECT_FALSE(thread.Done());
  EXPECT_TRUE(list.empty());
}

// The records queued just before the graph opens are in the graph: the load
// waits for the record writer, here held at its first record, as a busy disk
// would hold it.
TEST_F(GraphThreadTest, LoadWaitsForTheRecordsQueuedBeforeIt) {
  drive_.Write("");
  InitLogLocks();
  SetLogPaths("C:\\Data\\Outlook\\Log\\");
  RecordWriterHold hold(std::chrono::milliseconds(300));
  auto* common = new TCommon;
  for (const Rec& r : ManyMails(5)) common->Log(graph_test::Line(r).substr(22));  // the writer stamps them
  EXPECT_EQ(LoadOnThread(), 5u);

  delete common;
  SetLogPaths("");
  FreeLogLocks();
}

}  // namespace
