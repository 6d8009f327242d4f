#include "services/log_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/debug.h"
#include "platform/win/handle.h"
#include "services/error_log_format.h"
#include "services/log_test_support.h"
#include "services/record_log_format.h"

namespace {

using LogWriterTest = LogServiceTest;

const char kLogDir[] = "C:\\Data\\Outlook\\Log\\";
const char kLogFile[] = "C:\\Data\\Outlook\\Log\\log.txt";
const char kOpenFailed[] = "Log File failed to open !!!";

std::string TextOf(const std::string& file, std::size_t record) {
  std::string r = file.substr(record * record_log::kRecordSize, record_log::kRecordSize);
  return r.substr(0, r.find_first_of(std::string("\r\0", 2)));
}

// Another program holding the record log open without letting others write.
HANDLE Lock(const char* path) {
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(LogWriterTest, RecordsOfEveryLength) {
  const std::size_t lengths[] = {0, 10, 819, 820, 821, 822, 878};  // lines of 22 more characters
  {
    TCommon common;
    for (std::size_t n : lengths) common.Log(std::string(n, 'x'));
  }
  std::string file = Read(kLogFile);
  ASSERT_EQ(file.size(), std::size(lengths) * record_log::kRecordSize);
  for (std::size_t i = 0; i < std::size(lengths); ++i) {
    std::size_t line = 22 + lengths[i];  // stamp and TAB first
    std::string record = file.substr(i * record_log::kRecordSize, record_log::kRecordSize);
    std::string expected(record_log::kRecordSize, '\0');
    std::string body = record.substr(0, 22) + std::string(lengths[i], 'x');
    record_log::LayRecord(body, expected.data());
    EXPECT_EQ(record, expected) << line;
  }
  EXPECT_NE(win::DebugOutputText().find("Write to log file"), std::string::npos);
  EXPECT_EQ(win::DebugOutputText().find("05/03/05"), std::string::npos) << "record text traced";
}

TEST_F(LogWriterTest, PartialRecordIsPaddedBeforeTheNextAppend) {
  ASSERT_TRUE(win::CreateDirectoryTree(kLogDir));
  {
    HANDLE h = CreateFileA(kLogFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string old(1000, 'o');  // one record and a piece of another
    DWORD n = 0;
    WriteFile(h, old.data(), static_cast<DWORD>(old.size()), &n, nullptr);
    CloseHandle(h);
  }
  {
    TCommon common;
    common.Log("after the damage");
  }
  std::string file = Read(kLogFile);
  ASSERT_EQ(file.size(), 3 * record_log::kRecordSize);
  EXPECT_EQ(file.substr(1000, 700), std::string(700, '\0'));
  EXPECT_EQ(TextOf(file, 2).substr(21), "\tafter the damage");
}

TEST_F(LogWriterTest, LockedRecordLogDropsLinesWithOneBox) {
  ASSERT_TRUE(win::CreateDirectoryTree(kLogDir));
  HANDLE lock = Lock(kLogFile);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  auto* common = new TCommon;
  for (int i = 0; i < 3; ++i) common->Log("lost " + std::to_string(i));
  ASSERT_TRUE(WaitFor([&] { return common->PendingRecordLines() == 0; }));  // one per tick
  EXPECT_EQ(BoxesWithText(kOpenFailed), 1);
  for (const auto& b : win::RecordedMessageBoxes()) EXPECT_EQ(b.caption, "Quorvane Log");

  CloseHandle(lock);
  common->Log("written");
  ASSERT_TRUE(WaitFor([&] { return common->PendingRecordLines() == 0; }));
  EXPECT_EQ(BoxesWithText(kOpenFailed), 1);  // success shows nothing

  lock = Lock(kLogFile);
  common->Log("lost again");
  ASSERT_TRUE(WaitFor([&] { return common->PendingRecordLines() == 0; }));
  EXPECT_EQ(BoxesWithText(kOpenFailed), 2);  // a later failure shows the box again
  CloseHandle(lock);
  delete common;

  std::string file = Read(kLogFile);
  ASSERT_EQ(file.size(), record_log::kRecordSize);
  EXPECT_EQ(TextOf(file, 0).substr(21), "\twritten");
}

TEST_F(LogWriterTest, MissingFolderIsMadeAgainWithItsParents) {
  auto* common = new TCommon;
  common->Log("one");
  ASSERT_TRUE(WaitFor([&] { return Exists(kLogFile); }));
  ASSERT_TRUE(WaitFor([&] { return common->PendingRecordLines() == 0; }));
  std::string cmd = "rm -rf '" + win::HostPath("C:\\Data") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  common->Log("two");
  common->LogError("three");
  delete common;
  EXPECT_EQ(TextOf(Read(kLogFile), 0).substr(21), "\ttwo");
  EXPECT_NE(Read("C:\\Data\\Outlook\\Log\\05.err").find("\tthree\r\n"), std::string::npos);
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
}

TEST_F(LogWriterTest, FolderThatCannotBeMadeShowsABoxEachTime) {
  win::SetFileFault([](std::string_view op, std::string_view) {
    return op == "CreateDirectory" ? ERROR_ACCESS_DENIED : 0;
  });
  auto* common = new TCommon;
  common->Log("a");
  common->Log("b");
  common->LogError("c");
  ASSERT_TRUE(WaitFor([&] {
    return common->PendingRecordLines() == 0 && common->PendingErrorLines() == 0;
  }));
  delete common;
  EXPECT_EQ(BoxesWithText("Failed to create directory for log file"), 2);
  EXPECT_EQ(BoxesWithText("Failed to create directory for Error log file"), 1);
  EXPECT_FALSE(Exists(kLogFile));
}

TEST_F(LogWriterTest, ErrorLogRollsOverByDayOfMonth) {
  ASSERT_TRUE(win::CreateDirectoryTree(kLogDir));
  {
    // Day 05 of the previous month.
    HANDLE h = CreateFileA("C:\\Data\\Outlook\\Log\\05.err", GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string old = "05/02/05 10:00:00.000\told line\r\n";
    DWORD n = 0;
    WriteFile(h, old.data(), static_cast<DWORD>(old.size()), &n, nullptr);
    CloseHandle(h);
  }
  auto* common = new TCommon;
  common->LogError("first of the day");
  ASSERT_TRUE(WaitFor([&] { return common->PendingErrorLines() == 0; }));
  common->LogError("second of the day");
  ASSERT_TRUE(WaitFor([&] { return common->PendingErrorLines() == 0; }));
  std::string today = Read("C:\\Data\\Outlook\\Log\\05.err");
  EXPECT_EQ(today.find("old line"), std::string::npos);
  EXPECT_EQ(today.rfind("05/03/05 ", 0), 0u);
  EXPECT_NE(today.find("\tfirst of the day\r\n"), std::string::npos);
  EXPECT_NE(today.find("\tsecond of the day\r\n"), std::string::npos);
  EXPECT_EQ(g_ErrorLogPath.Get(), "C:\\Data\\Outlook\\Log\\05.err");

  clock_.Advance(24LL * 3600 * 1000);  // the next day
  common->LogError("next day");
  delete common;
  EXPECT_EQ(Read("C:\\Data\\Outlook\\Log\\05.err"), today);
  std::string next = Read("C:\\Data\\Outlook\\Log\\06.err");
  EXPECT_EQ(next.rfind("06/03/05 ", 0), 0u);
  EXPECT_NE(next.find("\tnext day\r\n"), std::string::npos);
  EXPECT_EQ(g_ErrorLogPath.Get(), "");  // freed when the writer ended
}

// Lines that wait across midnight go into the file of the day they were logged,
// and the new day's file is emptied only of last month's lines.
TEST_F(LogWriterTest, ErrorLinesAcrossMidnightKeepTheirOwnDay) {
  ASSERT_TRUE(win::CreateDirectoryTree(kLogDir));
  auto put = [](const char* path, const std::string& text) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    DWORD n = 0;
    WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
    CloseHandle(h);
  };
  const std::string morning = "05/03/05 10:00:00.000\tmorning\r\n";
  put("C:\\Data\\Outlook\\Log\\05.err", morning);
  put("C:\\Data\\Outlook\\Log\\06.err", "06/02/05 10:00:00.000\tlast month\r\n");

  // The writers run only when the test moves the clock.
  SYSTEMTIME late{2005, 3, 0, 5, 23, 59, 59, 900};
  win::ManualClock manual(win::LocalMsFromSystemTime(late), /*autoAdvance=*/false);
  win::SetClock(&manual);
  auto* common = new TCommon;
  auto writeAll = [&] {
    return WaitFor([&] {
      if (common->PendingErrorLines() == 0) return true;
      manual.Advance(10);
      return false;
    });
  };
  common->LogError("before midnight");
  manual.Advance(100);  // 00:00:00.000 on the 6th before the writer's next pass
  ASSERT_TRUE(writeAll());
  common->LogError("after midnight");
  ASSERT_TRUE(writeAll());
  common->LogError("later on");
  ASSERT_TRUE(writeAll());

  std::atomic<bool> stopped{false};
  std::thread pump([&] {  // the teardown's waits run on the clock too
    while (!stopped) {
      manual.Advance(10);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  delete common;
  stopped = true;
  pump.join();
  win::SetClock(&clock_);

  EXPECT_EQ(Read("C:\\Data\\Outlook\\Log\\05.err"),
            morning + "05/03/05 23:59:59.900\tbefore midnight\r\n");
  std::string next = Read("C:\\Data\\Outlook\\Log\\06.err");
  EXPECT_EQ(next.find("last month"), std::string::npos);
  EXPECT_EQ(next.rfind("06/03/05 00:00:00.", 0), 0u) << next;
  EXPECT_NE(next.find("\tafter midnight\r\n"), std::string::npos) << next;
  EXPECT_NE(next.find("\tlater on\r\n"), std::string::npos) << next;
  EXPECT_EQ(next.find("before midnight"), std::string::npos) << next;
}

TEST_F(LogWriterTest, LockedErrorLogShowsItsBoxOnce) {
  ASSERT_TRUE(win::CreateDirectoryTree(kLogDir));
  HANDLE lock = Lock("C:\\Data\\Outlook\\Log\\05.err");
  auto* common = new TCommon;
  common->LogError("x");
  common->LogError("y");
  ASSERT_TRUE(WaitFor([&] { return common->PendingErrorLines() == 0; }));
  CloseHandle(lock);
  delete common;
  EXPECT_EQ(BoxesWithText("Error Log File failed to open !!!"), 1);
}

TEST_F(LogWriterTest, FailedRecordWriteIsReportedAndTheBatchGoesOn) {
  std::atomic<int> writes{0};
  win::SetFileFault([&](std::string_view op, std::string_view path) -> DWORD {
    bool record = path.size() >= 7 && path.substr(path.size() - 7) == "log.txt";
    return op == "WriteFile" && record && writes++ == 1 ? ERROR_DISK_FULL : 0;
  });
  auto* common = new TCommon;
  common->Log("one");
  common->Log("two");
  common->Log("three");
  delete common;
  win::SetFileFault(nullptr);
  std::string file = Read(kLogFile);
  ASSERT_EQ(file.size(), 2 * record_log::kRecordSize);
  EXPECT_EQ(TextOf(file, 0).substr(21), "\tone");
  EXPECT_EQ(TextOf(file, 1).substr(21), "\tthree");
  EXPECT_NE(Read("C:\\Data\\Outlook\\Log\\05.err").find("\tFile Seek/Write Error...\r\n"),
            std::string::npos);
}

// A sync hand-over: the writer itself flushes the record log to disk, after
// every line queued before it, and answers with the file closed, so the caller
// may open it at once. A failed flush is reported and keeps the answer false.
TEST_F(LogWriterTest, SyncPutsTheQueuedRecordsOnDiskThroughTheWriter) {
  for (const bool flushFails : {false, true}) {
    SCOPED_TRACE(flushFails ? "flush fails" : "flush works");
    ASSERT_TRUE(!Exists(kLogFile) || DeleteFileA(kLogFile));
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> writes{0};
    std::atomic<int> writerFlushes{0};
    std::atomic<int> flushedAfterWrites{-1};
    win::SetFileFault([&](std::string_view op, std::string_view path) -> DWORD {
      if (!path.ends_with("/log.txt")) return 0;
      if (op == "WriteFile") ++writes;
      if (op != "FlushFileBuffers" || std::this_thread::get_id() == caller) return 0;
      ++writerFlushes;
      flushedAfterWrites = writes.load();
      return flushFails ? ERROR_WRITE_FAULT : 0;
    });
    auto* common = new TCommon;
    constexpr int kRecords = 30;
    for (int i = 0; i < kRecords; ++i) common->Log("record " + std::to_string(i));
    const bool synced = common->SyncRecordLog(10000);
    const DWORD error = GetLastError();
    HANDLE file = CreateFileA(kLogFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD openError = GetLastError();
    const DWORD size = file == INVALID_HANDLE_VALUE ? 0 : GetFileSize(file, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    delete common;
    win::SetFileFault(nullptr);
    EXPECT_EQ(synced, !flushFails);
    EXPECT_EQ(error, flushFails ? ERROR_WRITE_FAULT : ERROR_SUCCESS);
    EXPECT_EQ(writerFlushes.load(), 1);
    EXPECT_EQ(flushedAfterWrites.load(), kRecords);
    EXPECT_NE(file, INVALID_HANDLE_VALUE) << "open error " << openError;
    EXPECT_EQ(size, kRecords * record_log::kRecordSize);
    EXPECT_EQ(Read("C:\\Data\\Outlook\\Log\\05.err").find("\tFile Flush Error...\r\n") !=
                  std::string::npos,
              flushFails);
  }
}

// A record write cut short leaves no record at a wrong offset: its slot is
// blanked (later records keep their places) and the failure is logged. When
// even the blanking is cut short, the batch stops and the next one repairs the
// file before it writes the lines that waited.
TEST_F(LogWriterTest, TornRecordWriteLeavesEveryRecordInItsPlace) {
  constexpr DWORD kWhole = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    std::vector<DWORD> limits;  // bytes let through for each write to log.txt, in order
  };
  const Case cases[] = {
      {"torn record", {kWhole, 300}},
      {"torn near its end", {kWhole, 849}},
      {"torn record and torn repair", {kWhole, 300, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cmd = "rm -rf '" + win::HostPath("C:\\Data") + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::atomic<std::size_t> writes{0};
    win::SetWriteLimit([&](std::string_view path, DWORD size) -> DWORD {
      if (path.size() < 7 || path.substr(path.size() - 7) != "log.txt") return size;
      std::size_t n = writes++;
      return n < c.limits.size() ? c.limits[n] : size;
    });
    auto* common = new TCommon;
    common->Log("one");
    common->Log("two");
    common->Log("three");
    ASSERT_TRUE(WaitFor([&] { return common->PendingRecordLines() == 0; }));
    delete common;
    win::SetWriteLimit(nullptr);

    std::string file = Read(kLogFile);
    ASSERT_EQ(file.size(), 3 * record_log::kRecordSize);
    EXPECT_EQ(TextOf(file, 0).substr(21), "\tone");
    EXPECT_EQ(file.substr(record_log::kRecordSize, record_log::kRecordSize),
              std::string(record_log::kRecordSize, '\0'));
    EXPECT_EQ(TextOf(file, 2).substr(21), "\tthree");
    EXPECT_NE(Read("C:\\Data\\Outlook\\Log\\05.err").find("\tFile Seek/Write Error...\r\n"),
              std::string::npos);
  }
}

TEST_F(LogWriterTest, LinesFromManyThreadsAreAllWritten) {
  auto* common = new TCommon;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([common, t] {
      for (int i = 0; i < 100; ++i) {
        common->Log(std::string("t").append(std::to_string(t)).append(" ").append(std::to_string(i)));
        if (i % 10 == 0) common->LogError(std::string("e").append(std::to_string(t)));
      }
    });
  }
  for (auto& th : threads) th.join();
  delete common;
  std::string file = Read(kLogFile);
  ASSERT_EQ(file.size(), 400 * record_log::kRecordSize);
  // Each thread's lines keep their order.
  std::vector<int> next(4, 0);
  for (std::size_t r = 0; r < 400; ++r) {
    std::string text = TextOf(file, r).substr(22);
    int t = text[1] - '0';
    ASSERT_EQ(text, std::string("t").append(std::to_string(t)).append(" ").append(std::to_string(next[t])));
    ++next[t];
  }
  std::string errors = Read("C:\\Data\\Outlook\\Log\\05.err");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = errors.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_EQ(lines, 40u);
}

}  // namespace
