#include "training/sample_spam.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "training/sample_spam_format.h"
#include "training/training_status.h"

namespace {

class SampleSpamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_sample_spam_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    win::SetDriveRoot(root_);
  }
  void TearDown() override {
    win::SetFileFault(nullptr);
    g_TrainingCancel = 0;
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }
  // Writes the bytes as C:\samples.hlq and returns its Windows path.
  std::string Write(const std::string& bytes) {
    std::ofstream(root_ + "/samples.hlq", std::ios::binary) << bytes;
    return "C:\\samples.hlq";
  }
  // Every record result up to the end, texts in brackets.
  static std::string ReadAll(SampleSpamFile& file) {
    std::string out;
    for (int guard = 0; guard < 100; ++guard) {
      std::string text;
      SampleRecord r = ReadSampleSpamRecord(file, &text);
      if (r == SampleRecord::kText) {
        out += "[" + text + "]";
        continue;
      }
      out += r == SampleRecord::kEnd ? "end" : r == SampleRecord::kDamaged ? "damaged" : "cancelled";
      // A damaged or finished file stays finished.
      SampleRecord again = ReadSampleSpamRecord(file, &text);
      EXPECT_EQ(again, SampleRecord::kEnd);
      EXPECT_TRUE(text.empty());
      return out;
    }
    ADD_FAILURE() << "no end";
    return out;
  }
  std::string root_;
};

TEST_F(SampleSpamTest, ReadsCountAndRecordsByLength) {
  SampleSpamFile file;
  ASSERT_TRUE(file.Open(Write(" \r\n3\r\nL 5 1\nHello\r\nL 3 2\nabcL 4 3\nL\r\nL\r\n")));
  EXPECT_EQ(ReadSampleCount(file), 3);
  EXPECT_EQ(ReadAll(file), "[Hello][abc][L\r\nL]end");
}

TEST_F(SampleSpamTest, ReadsBinaryTextsWholeAndRewinds) {
  std::string text("L\0L\r\n\xff", 6);
  SampleSpamFile file;
  ASSERT_TRUE(file.Open(Write("1\r\nL 6 1\n" + text + "\r\n")));
  EXPECT_EQ(ReadSampleCount(file), 1);
  std::string got;
  ASSERT_EQ(ReadSampleSpamRecord(file, &got), SampleRecord::kText);
  EXPECT_EQ(got, text);
  ASSERT_TRUE(file.Rewind());
  EXPECT_EQ(ReadSampleCount(file), 1);
  ASSERT_EQ(ReadSampleSpamRecord(file, &got), SampleRecord::kText);
  EXPECT_EQ(got, text);
  EXPECT_EQ(ReadSampleSpamRecord(file, &got), SampleRecord::kEnd);
}

TEST_F(SampleSpamTest, DamagedFilesEndReadingCleanly) {
  struct Case {
    const char* name;
    std::string bytes;
    int count;
    const char* records;
  };
  const Case cases[] = {
      {"count not a number", "many\r\nL 1 1\nx", 0, "[x]end"},
      {"negative count", "-4\r\nL 1 1\nx", 0, "[x]end"},
      {"count past 32 bits", "99999999999\r\nL 1 1\nx", 0, "[x]end"},
      {"empty file", "", 0, "end"},
      {"no record marker", "2\r\nno marker here\r\n", 2, "end"},
      {"fewer records than the count", "5\r\nL 1 1\na\r\nL 1 2\nb\r\n", 5, "[a][b]end"},
      {"negative length", "2\r\nL 1 1\na\r\nL -5 2\nHello\r\nL 1 3\nc", 2, "[a]damaged"},
      {"length not a number", "2\r\nL x 1\nHello\r\nL 1 2\nc", 2, "damaged"},
      {"length past 32 bits", "1\r\nL 99999999999 1\nHello", 1, "damaged"},
      {"second number missing", "1\r\nL 5 \nHello\r\nL 1 2\nc", 1, "damaged"},
      {"length past the end", "1\r\nL 1000 1\nshort", 1, "[short]end"},
      {"largest length", "1\r\nL 2147483647 1\nshort", 1, "[short]end"},
      {"cut after the marker", "1\r\nL", 1, "damaged"},
      {"cut in the length", "1\r\nL 1", 1, "damaged"},
      {"cut before the text", "1\r\nL 4 1", 1, "[]end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleSpamFile file;
    ASSERT_TRUE(file.Open(Write(c.bytes)));
    EXPECT_EQ(ReadSampleCount(file), c.count);
    EXPECT_EQ(ReadAll(file), c.records);
  }
}

// A length far beyond the file must not be reserved: under overcommit a huge
// reservation succeeds unnoticed, so the test looks at what was allocated.
TEST_F(SampleSpamTest, HostileLengthAllocatesNoMoreThanTheFileHolds) {
  SampleSpamFile file;
  ASSERT_TRUE(file.Open(Write("1\r\nL 2147483647 1\nshort")));
  EXPECT_EQ(ReadSampleCount(file), 1);
  std::string text;
  ASSERT_EQ(ReadSampleSpamRecord(file, &text), SampleRecord::kText);
  EXPECT_EQ(text, "short");
  EXPECT_LT(text.capacity(), 4096u);

  ASSERT_TRUE(file.Rewind());
  const std::string all = file.ReadBytes(0x7FFFFFFFu);
  EXPECT_EQ(all.size(), 23u);
  EXPECT_LT(all.capacity(), 4096u);
}

TEST_F(SampleSpamTest, MissingFileDoesNotOpen) {
  SampleSpamFile file;
  EXPECT_FALSE(file.Open("C:\\nowhere\\calllogText.hlq"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadSampleCount(file), 0);
  std::string text;
  EXPECT_EQ(ReadSampleSpamRecord(file, &text), SampleRecord::kEnd);
}

TEST_F(SampleSpamTest, ReadFailureEndsTheFile) {
  SampleSpamFile file;
  ASSERT_TRUE(file.Open(Write("1\r\nL 3 1\nabc")));
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "ReadFile" ? ERROR_READ_FAULT : 0;
  });
  EXPECT_EQ(ReadSampleCount(file), 0);
  std::string text;
  EXPECT_EQ(ReadSampleSpamRecord(file, &text), SampleRecord::kEnd);
}

TEST_F(SampleSpamTest, CancelStopsTheSearchForAMarker) {
  SampleSpamFile file;
  ASSERT_TRUE(file.Open(Write("1\r\n     L 3 1\nabc")));
  EXPECT_EQ(ReadSampleCount(file), 1);
  g_TrainingCancel = 1;
  std::string text;
  EXPECT_EQ(ReadSampleSpamRecord(file, &text), SampleRecord::kCancelled);
  EXPECT_TRUE(text.empty());
}

TEST(SampleSpamTemplate, PlaceholdersAreReplaced) {
  struct Case {
    std::string text, host, recipient, dressed;
  };
  const Case cases[] = {
      {"no placeholders at all", "h", "r", "no placeholders at all"},
      {"To: <!*to*!>\r\nCc: <!*to*!>\r\nHi <!*to*!>!", "host", "me@example.org",
       "To: me@example.org\r\nCc: me@example.org\r\nHi me@example.org!"},
      {"by <!*by*!> id 1; for <!*to*!>", "mx.example.net with ESMTP", "a@b",
       "by mx.example.net with ESMTP id 1; for a@b"},
      {"<!*by*!><!*to*!><!*by*!>", "H", "", "HH"},
      {"<!*by*!", "host", "r", "<!*by*!"},
      {"<!*to*!>", "h", "<!*by*!>", "<!*by*!>"},  // a replacement is not scanned again
      {"", "h", "r", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillSampleSpamTemplate(c.text, c.host, c.recipient), c.dressed) << c.text;
  }
}

TEST_F(SampleSpamTest, CountOpensTheFileOnce) {
  g_SampleSpamPath.Set(Write("2\r\nL 1 1\na\r\nL 1 2\nb"));
  SampleSpamFile file;
  ASSERT_EQ(OpenSampleSpamCount(file), std::optional<int>(2));
  std::string text;
  ASSERT_EQ(ReadSampleSpamRecord(file, &text), SampleRecord::kText);
  // Each pass rewinds and steps over the count of the file already open.
  g_SampleSpamPath.Set("C:\\elsewhere.hlq");
  ASSERT_TRUE(file.Rewind());
  ASSERT_EQ(OpenSampleSpamCount(file), std::optional<int>(2));
  ASSERT_EQ(ReadSampleSpamRecord(file, &text), SampleRecord::kText);
  EXPECT_EQ(text, "a");
}

TEST_F(SampleSpamTest, CountOfAMissingFileIsNone) {
  g_SampleSpamPath.Set("C:\\Program\\calllogText.hlq");
  SampleSpamFile file;
  EXPECT_EQ(OpenSampleSpamCount(file), std::nullopt);
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
