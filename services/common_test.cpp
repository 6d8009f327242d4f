#include "services/common.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/win/thread.h"
#include "services/log_test_support.h"
#include "services/log_writer.h"
#include "services/record_log_format.h"

namespace {

using CommonTest = LogServiceTest;

// The records' texts of a record-log file.
std::vector<std::string> Records(const std::string& file) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + record_log::kRecordSize <= file.size();
       at += record_log::kRecordSize) {
    std::string r = file.substr(at, record_log::kRecordSize);
    out.push_back(r.substr(0, r.find_first_of(std::string("\r\0", 2))));
  }
  return out;
}

TEST_F(CommonTest, TimeStampIsOneZeroPaddedReading) {
  struct Case {
    WORD day, ms;
    const char* stamp;
  };
  const Case cases[] = {{9, 5, "09/03/05 14:03:07.005"},
                        {5, 45, "05/03/05 14:03:07.045"},
                        {5, 123, "05/03/05 14:03:07.123"},
                        {5, 0, "05/03/05 14:03:07.000"},
                        {31, 999, "31/03/05 14:03:07.999"}};
  for (const Case& c : cases) {
    SYSTEMTIME t{2005, 3, 0, c.day, 14, 3, 7, c.ms};
    EXPECT_EQ(TCommon::FormatTimeStamp(t), c.stamp);
  }
  TCommon common;
  std::string stamp = common.TimeStamp();  // from the clock, which only moves forward
  EXPECT_EQ(stamp.size(), 21u);
  EXPECT_EQ(stamp.substr(0, 9), "05/03/05 ");
}

TEST_F(CommonTest, LinesWaitForTheLogFolderAndNoneIsLostAtTeardown) {
  SetLogPaths("");
  auto* common = new TCommon;
  common->Log("first");
  common->Log(static_cast<const char*>(nullptr));
  common->LogEngineError(2);
  common->LogEngineError(1);
  // Several writer passes go by: without a folder nothing is dropped or boxed.
  clock_.Advance(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(common->PendingRecordLines(), 2u);
  EXPECT_EQ(common->PendingErrorLines(), 2u);
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());

  SetLogPaths("C:\\Data\\Outlook\\Log");
  for (int i = 0; i < 50; ++i) common->Log("line " + std::to_string(i));
  delete common;  // right after queueing: the last pass writes them all

  std::vector<std::string> records = Records(Read("C:\\Data\\Outlook\\Log\\log.txt"));
  ASSERT_EQ(records.size(), 52u);
  EXPECT_EQ(records[0].substr(21), "\tfirst");
  EXPECT_EQ(records[1].size(), 22u);  // the stamp and the TAB
  EXPECT_EQ(records[51].substr(21), "\tline 49");
  std::string errors = Read("C:\\Data\\Outlook\\Log\\05.err");
  EXPECT_NE(errors.find("\tDB Not Open!!\r\n"), std::string::npos);
  EXPECT_NE(errors.find("\tException!!\r\n"), std::string::npos);
  EXPECT_TRUE(win::RecordedMessageBoxes().empty());
}

TEST_F(CommonTest, WriterThatFailedToStartIsNotWaitedFor) {
  win::SetThreadFault([](LPTHREAD_START_ROUTINE start) {
    return start == LogMsgThread ? ERROR_NOT_ENOUGH_MEMORY : DWORD{0};
  });
  auto* common = new TCommon;
  win::SetThreadFault(nullptr);
  auto boxes = win::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Unable to create thread...!!!!");
  EXPECT_EQ(boxes[0].caption, "LogMsgThread");
  common->LogError("still logged");
  delete common;  // returns although the record writer never ran
  EXPECT_NE(Read("C:\\Data\\Outlook\\Log\\05.err").find("\tstill logged\r\n"), std::string::npos);
}

TEST_F(CommonTest, Conversions) {
  TCommon common;
  char* text = nullptr;
  common.ConvertWCharPtr2CharPtr(nullptr, &text);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  common.ConvertWCharPtr2CharPtr(u"Gr\u00fc\u00dfe \U0001F600", &text);  // frees the first
  EXPECT_STREQ(text,
               "Gr\xC3\xBC\xC3\x9F"
               "e \xF0\x9F\x98\x80");
  WCHAR* wide = nullptr;
  common.ConvertCharPtr2WCharPtr(text, &wide);
  EXPECT_EQ(std::u16string(wide), u"Gr\u00fc\u00dfe \U0001F600");
  common.ConvertCharPtr2WCharPtr("", &wide);
  EXPECT_EQ(wide[0], 0);
  std::free(text);
  std::free(wide);
}

class Releasing : public IUnknown {
 public:
  enum class Mode { kNormal, kFailCode, kThrow };
  explicit Releasing(Mode mode) : mode_(mode) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override {
    ++releases;
    if (mode_ == Mode::kThrow) throw std::runtime_error("gone");
    return mode_ == Mode::kFailCode ? 0x80004005u : 0;
  }
  int releases = 0;

 private:
  Mode mode_;
};

TEST_F(CommonTest, ReleasesClearThePointerAndLogFailures) {
  auto* common = new TCommon;
  Releasing fine(Releasing::Mode::kNormal), failing(Releasing::Mode::kFailCode),
      throwing(Releasing::Mode::kThrow);
  for (Releasing* r : {&fine, &failing, &throwing}) {
    IUnknown* p = r;
    EXPECT_EQ(common->ObjRelease(&p), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(r->releases, 1);
  }
  IUnknown* none = nullptr;
  EXPECT_EQ(common->ObjRelease(&none), 0);

  long before = com::LiveBstrCount();
  BSTR b = SysAllocString(u"EntryID");
  EXPECT_EQ(common->FreeBSTR(&b), 0);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(com::LiveBstrCount(), before);
  EXPECT_EQ(common->Trace(&fine), 1);
  delete common;

  std::string errors = Read("C:\\Data\\Outlook\\Log\\05.err");
  EXPECT_NE(errors.find("\tObjRlease ->Unspecified error\r\n"), std::string::npos);
  EXPECT_NE(errors.find("\tError in releasing object\r\n"), std::string::npos);
}

struct Blocker {
  HANDLE go;
};

DWORD BlockUntilGo(LPVOID p) {
  WaitForSingleObject(static_cast<Blocker*>(p)->go, INFINITE);
  return 3;
}

TEST_F(CommonTest, WaitThreadExitGivesUpAfterAboutTenSeconds) {
  auto* common = new TCommon;
  HANDLE empty = nullptr;
  common->WaitThreadExit(&empty, "Nothing");  // returns at once

  Blocker blocker{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  HANDLE thread = CreateThread(nullptr, 0, BlockUntilGo, &blocker, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  std::int64_t start = clock_.MonotonicMs();
  common->WaitThreadExit(&thread, "Training Thread");
  EXPECT_GE(clock_.MonotonicMs() - start, 10100);  // 101 waits of 100 ms on the clock
  ASSERT_NE(thread, nullptr);                      // still open
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  SetEvent(blocker.go);
  common->WaitThreadExit(&thread, "Training Thread");
  EXPECT_EQ(thread, nullptr);  // ended: closed and cleared
  CloseHandle(blocker.go);
  delete common;

  std::string errors = Read("C:\\Data\\Outlook\\Log\\05.err");
  std::size_t first = errors.find("\tCan't exit thread - Training Thread ...!!!\r\n");
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(errors.find("Can't exit thread", first + 2), std::string::npos);  // one line only
  EXPECT_EQ(errors.find("Nothing"), std::string::npos);
}

TEST_F(CommonTest, WaitThreadExitClosesAHandleThatNamesNoThread) {
  auto* common = new TCommon;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  HANDLE handle = event;
  common->WaitThreadExit(&handle, "Graph Thread");
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(CloseHandle(event)) << "the handle was cleared but left open";
  delete common;
  EXPECT_NE(Read("C:\\Data\\Outlook\\Log\\05.err").find("\tCan't exit thread - Graph Thread ...!!!\r\n"),
            std::string::npos);
}

TEST_F(CommonTest, AddinPointer) {
  TCommon common;
  EXPECT_EQ(common.GetAddin(), nullptr);
  auto* fake = reinterpret_cast<TOLQuorVaneImpl*>(&common);
  common.SetAddin(fake);
  EXPECT_EQ(common.GetAddin(), fake);
  EXPECT_EQ(TCommon::Active(), &common);
}

// The training run restarts the record log while the writer is in a batch: the
// restart is made by the writer between two lines, after the lines queued
// before it, so the lines queued next start a new file.
TEST_F(CommonTest, DeleteLogFileWhileTheWriterHoldsTheLog) {
  std::vector<std::string> records;
  {
    RecordWriterHold hold;
    auto* common = new TCommon;
    common->Log("old base 1");
    common->Log("old base 2");
    ASSERT_TRUE(hold.WaitHeld());

    std::atomic<int> deleted{-1};
    std::thread training([&] { deleted = DeleteLogFile() ? 1 : 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    hold.Release();
    training.join();
    common->Log("verification");
    delete common;
    EXPECT_EQ(deleted, 1);
  }
  records = Records(Read("C:\\Data\\Outlook\\Log\\log.txt"));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].substr(21), "\tverification");
}

TEST_F(CommonTest, DeleteLogFile) {
  {
    TCommon common;
    common.Log("x");
  }
  EXPECT_TRUE(Exists("C:\\Data\\Outlook\\Log\\log.txt"));
  EXPECT_TRUE(DeleteLogFile());
  EXPECT_FALSE(Exists("C:\\Data\\Outlook\\Log\\log.txt"));
  EXPECT_FALSE(DeleteLogFile());
}

}  // namespace
