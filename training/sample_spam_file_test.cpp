// The shipped sample-spam file: up to date with its sources and readable whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/paths.h"
#include "training/sample_spam.h"
#include "training/sample_spam_format.h"

namespace {

const std::string kTrainingDir = std::string(QV_SOURCE_DIR) + "/training";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int SourceCount() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(kTrainingDir + "/sample_spam")) {
    if (e.path().extension() == ".txt") ++n;
  }
  return n;
}

TEST(SampleSpamFile, MatchesItsSources) {
  char tmpl[] = "/tmp/qv_sample_spam_file_XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string out = dir + "/" + kSampleSpamFileName;
  std::string cmd = std::string("'") + QV_MAKE_SAMPLE_SPAM + "' '" + kTrainingDir + "/sample_spam' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(Slurp(out), Slurp(kTrainingDir + "/" + kSampleSpamFileName))
      << "training/calllogText.hlq is stale: rebuild it with the target qv_sample_spam_file";
  std::filesystem::remove_all(dir);
}

TEST(SampleSpamFile, EveryRecordReadsAndDresses) {
  win::SetDriveRoot(kTrainingDir);
  SampleSpamFile file;
  ASSERT_TRUE(file.Open(std::string("C:\\") + kSampleSpamFileName));
  const int count = ReadSampleCount(file);
  EXPECT_EQ(count, SourceCount());
  EXPECT_GE(count, 30);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    std::string raw;
    ASSERT_EQ(ReadSampleSpamRecord(file, &raw), SampleRecord::kText);
    EXPECT_GT(raw.size(), 200u);
    EXPECT_NE(raw.find(kHostPlaceholder), std::string::npos);
    EXPECT_NE(raw.find(kRecipientPlaceholder), std::string::npos);
    EXPECT_EQ(raw.rfind("Received: ", 0), 0u);
    std::string dressed = FillSampleSpamTemplate(raw, "mx1.example.net with ESMTP", "kim@example.org");
    EXPECT_EQ(dressed.find("<!*"), std::string::npos);
    EXPECT_NE(dressed.find(" by mx1.example.net with ESMTP id "), std::string::npos);
    EXPECT_NE(dressed.find("To: kim@example.org\r\n"), std::string::npos);
  }
  std::string rest;
  EXPECT_EQ(ReadSampleSpamRecord(file, &rest), SampleRecord::kEnd);
}

}  // namespace
