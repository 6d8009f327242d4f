#include "mail/record_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "mail/record_format.h"
#include "mail/record_line.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"

namespace {

// One record as the writer lays it out: stamp, TAB, line, CR LF, NUL fill.
std::string MakeRecord(const std::string& line) {
  std::string text = "09/03/05 14:03:07.500\t" + line + "\r\n";
  text.resize(kRecordSize, '\0');
  return text;
}

RecordLine Mail(const char* code, const char* sender = "Ann", const char* subject = "Hello",
                double received = 38420.5) {
  RecordLine line;
  line.code = code;
  line.entryId = "00AA";
  line.spamScore = 0.2f;
  line.nonSpamScore = 0.3f;
  line.docLength = 10;
  line.senderName = sender;
  line.folderPath = "Personal Folders\\Inbox";
  line.receivedTime = received;
  line.storeId = "0011";
  line.creationTime = 38420.25;
  line.subject = subject;
  return line;
}

class MemorySource : public RecordSource {
 public:
  void Add(const RecordLine& line) { bytes += MakeRecord(FormatRecordLine(line)); }
  void AddRaw(const std::string& line) { bytes += MakeRecord(line); }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes.size()); }
  bool ReadAt(std::int64_t offset, std::size_t count, char* buffer) override {
    if (reads++ == failAtRead) return false;
    if (offset < 0 || static_cast<std::size_t>(offset) + count > bytes.size()) return false;
    std::memcpy(buffer, bytes.data() + offset, count);
    return true;
  }
  std::string bytes;
  int reads = 0;
  int failAtRead = -1;
};

const char* kReceived = "38420.50000000000000";

TEST(SplitRecordFields, RunsOfTabsAreOneSeparator) {
  std::vector<std::string_view> f = SplitRecordFields("a\t\tb\tc\t");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0], "a");
  EXPECT_EQ(f[1], "b");
  EXPECT_EQ(f[2], "c");
  EXPECT_TRUE(SplitRecordFields("").empty());
  EXPECT_EQ(SplitRecordFields(std::string_view("x\ty\0z\tw", 7)).size(), 2u);
}

TEST(FindRecordCodes, LastAndEntryCodes) {
  MemorySource log;
  log.Add(Mail("NN"));
  log.Add(Mail("RS"));
  RecordCodes codes = FindRecordCodes(log, "Ann", "Hello", kReceived);
  EXPECT_EQ(codes.lastCode, "RS");
  EXPECT_EQ(codes.entryCode, "NN");
}

TEST(FindRecordCodes, MovesNeverCountAsLastCode) {
  MemorySource log;
  log.Add(Mail("NS"));
  for (int i = 0; i < 3; ++i) {
    RecordLine move = Mail("RL");
    move.spamScore = 0;
    move.nonSpamScore = 0;
    log.Add(move);
  }
  log.AddRaw(FormatDeletionLine(Mail("RL")));
  RecordCodes codes = FindRecordCodes(log, "Ann", "Hello", kReceived);
  EXPECT_EQ(codes.lastCode, "NS");
  EXPECT_EQ(codes.entryCode, "");
}

TEST(FindRecordCodes, EntrySearchPassesOverOtherCodesAndStopsAtFirst) {
  MemorySource log;
  log.Add(Mail("NS"));
  log.Add(Mail("TS"));
  log.Add(Mail("TF"));
  log.Add(Mail("RN"));
  RecordCodes codes = FindRecordCodes(log, "Ann", "Hello", kReceived);
  EXPECT_EQ(codes.lastCode, "RN");
  EXPECT_EQ(codes.entryCode, "TS");
}

TEST(FindRecordCodes, OtherMailsDoNotMatch) {
  MemorySource log;
  log.Add(Mail("NN"));
  log.Add(Mail("NS", "Bob"));                             // other sender
  log.Add(Mail("NS", "Ann", "Hello again"));              // other subject
  log.Add(Mail("NS", "Ann", "Hello", 38420.5 + 2.0 / 86400000.0));  // 2 ms later
  log.Add(Mail("NS", "ann"));                             // case matters
  RecordCodes codes = FindRecordCodes(log, "Ann", "Hello", kReceived);
  EXPECT_EQ(codes.lastCode, "NN");
  EXPECT_EQ(codes.entryCode, "");
}

TEST(FindRecordCodes, ReceivedTimeWithinOneMillisecond) {
  MemorySource log;
  log.Add(Mail("NS", "Ann", "Hello", 38420.5 + 0.6 / 86400000.0));
  EXPECT_EQ(FindRecordCodes(log, "Ann", "Hello", kReceived).lastCode, "NS");
  EXPECT_EQ(FindRecordCodes(log, "Ann", "Hello", "38420.50000002000000").lastCode, "");
}

TEST(FindRecordCodes, EmptyFieldMakesRecordInvisible) {
  MemorySource log;
  log.Add(Mail("NN"));
  log.Add(Mail(""));  // a correction of an unclassified mail
  EXPECT_EQ(FindRecordCodes(log, "Ann", "Hello", kReceived).lastCode, "NN");
}

TEST(FindRecordCodes, BlankSubjectAndSeparatorsInKeys) {
  MemorySource log;
  log.Add(Mail("NS", "Ann", " "));
  log.Add(Mail("WL", "A\tnn", "Re:\tnews"));
  EXPECT_EQ(FindRecordCodes(log, "Ann", " ", kReceived).lastCode, "NS");
  EXPECT_EQ(FindRecordCodes(log, "A\tnn", "Re:\tnews", kReceived).lastCode, "WL");
  EXPECT_EQ(FindRecordCodes(log, "Ann", "", kReceived).lastCode, "");
}

TEST(FindRecordCodes, CutLineDoesNotMatch) {
  MemorySource log;
  std::string subject(900, 'x');
  std::string line = FormatRecordLine(Mail("NS", "Ann", subject.c_str()));
  std::string record = "09/03/05 14:03:07.500\t" + line;
  record.resize(844);
  record += "...\r\n";
  record.resize(kRecordSize, '\0');
  log.bytes += record;
  EXPECT_EQ(FindRecordCodes(log, "Ann", subject, kReceived).lastCode, "");
}

TEST(FindRecordCodes, ReadFailureGivesEmptyCodes) {
  MemorySource log;
  log.Add(Mail("NN"));
  log.Add(Mail("RS"));
  log.Add(Mail("NS", "Bob"));
  log.failAtRead = 2;  // the oldest record
  RecordCodes codes = FindRecordCodes(log, "Ann", "Hello", kReceived);
  EXPECT_EQ(codes.lastCode, "");
  EXPECT_EQ(codes.entryCode, "");
}

TEST(FindRecordCodes, TornTailIsSkipped) {
  MemorySource log;
  log.Add(Mail("NS"));
  log.bytes += std::string(100, 'z');
  EXPECT_EQ(FindRecordCodes(log, "Ann", "Hello", kReceived).lastCode, "NS");
}

TEST(FindRecordCodes, EmptyAndGarbageLogs) {
  MemorySource empty;
  EXPECT_EQ(FindRecordCodes(empty, "Ann", "Hello", kReceived).lastCode, "");
  MemorySource garbage;
  garbage.bytes.assign(3 * kRecordSize, '\t');
  EXPECT_EQ(FindRecordCodes(garbage, "Ann", "Hello", kReceived).lastCode, "");
}

TEST(RecordLogFile, ReadsWhileTheWriterAppends) {
  const char* path = "record_lookup_test_log.txt";
  DeleteFileA(path);
  RecordLogFile reader;
  EXPECT_FALSE(reader.Open(path));
  EXPECT_EQ(reader.LastError(), ERROR_FILE_NOT_FOUND);

  HANDLE writer = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string bytes = MakeRecord(FormatRecordLine(Mail("NN"))) +
                      MakeRecord(FormatRecordLine(Mail("RS")));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));

  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.Size(), static_cast<std::int64_t>(2 * kRecordSize));
  RecordCodes codes = FindRecordCodes(reader, "Ann", "Hello", kReceived);
  EXPECT_EQ(codes.lastCode, "RS");
  EXPECT_EQ(codes.entryCode, "NN");

  std::string more = MakeRecord(FormatRecordLine(Mail("NN")));
  ASSERT_TRUE(WriteFile(writer, more.data(), static_cast<DWORD>(more.size()), &written, nullptr));
  EXPECT_EQ(FindRecordCodes(reader, "Ann", "Hello", kReceived).lastCode, "NN");
  CloseHandle(writer);
  reader.Close();
  DeleteFileA(path);
}

TEST(RecordLogFile, InjectedReadFaultEndsTheSearch) {
  const char* path = "record_lookup_fault_log.txt";
  HANDLE writer = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  std::string bytes = MakeRecord(FormatRecordLine(Mail("NN")));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(writer);

  RecordLogFile reader;
  ASSERT_TRUE(reader.Open(path));
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "ReadFile" ? ERROR_READ_FAULT : 0;
  });
  RecordCodes codes = FindRecordCodes(reader, "Ann", "Hello", kReceived);
  win::SetFileFault(nullptr);
  EXPECT_EQ(codes.lastCode, "");
  EXPECT_EQ(reader.LastError(), ERROR_READ_FAULT);
  reader.Close();
  DeleteFileA(path);
}

}  // namespace
