#include "training/sample_spam_learning.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/kz_api.h"
#include "mail/client_test_support.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"

namespace {

TEST(SampleSpamDressing, PairsAreUsedInTurnAcrossPasses) {
  InetHeaderList pairs{{"h0", "r0"}, {"h1", "r1"}, {"h2", "r2"}};
  int index = 0;
  std::string used;
  // Three pairs, two samples per pass: 0 1, 2 0, 1 2, 0 1.
  for (int pass = 0; pass < 4; ++pass) {
    for (int sample = 0; sample < 2; ++sample) used += DressSampleSpam("<!*to*!>", pairs, index);
  }
  EXPECT_EQ(used, "r0r1r2r0r1r2r0r1");
  EXPECT_EQ(index, 2);
  index = 7;  // past the list: starts again from the first pair
  EXPECT_EQ(DressSampleSpam("by <!*by*!> id", pairs, index), "by h0 id");
  EXPECT_EQ(index, 1);
}

TEST(SampleSpamDressing, EmptyListKeepsThePlaceholders) {
  InetHeaderList none;
  int index = 5;
  EXPECT_EQ(DressSampleSpam("by <!*by*!> to <!*to*!>", none, index), "by <!*by*!> to <!*to*!>");
  EXPECT_EQ(index, 5);
}

class SampleSpamLearningTest : public mail_test::MailClientTest {
 protected:
  void SetUp() override {
    MailClientTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartEngine(Logs::kNone));
    ASSERT_TRUE(win::CreateDirectoryTree("C:\\Program"));
    g_TrainSBaseFunc = std::make_unique<TSBaseFunc>();
    g_InetHeaderList = std::make_unique<InetHeaderList>(
        InetHeaderList{{"h0", "r0"}, {"h1", "r1"}, {"h2", "r2"}});
    g_SampleHeaderIndex = 2;  // left over from an earlier run
  }
  void TearDown() override {
    g_InetHeaderList.reset();
    g_TrainSBaseFunc.reset();
    g_SampleHeaderIndex = 0;
    KZCloseBase();
    MailClientTest::TearDown();
  }
  void WriteSamples(const std::string& bytes) {
    std::ofstream(win::HostPath("C:\\Program\\calllogText.hlq"), std::ios::binary) << bytes;
    g_SampleSpamPath.Set("C:\\Program\\calllogText.hlq");
  }
  int Count(const std::string& part) const {
    int n = 0;
    for (const std::string& line : errors) n += line.find(part) != std::string::npos;
    return n;
  }
};

TEST_F(SampleSpamLearningTest, EachStepLearnsOneDressedRecord) {
  WriteSamples("3\r\nL 8 1\n<!*to*!>\r\nL 8 2\n<!*by*!>\r\nL -1 3\nbad");
  ASSERT_TRUE(g_TrainSBaseFunc->CreateDatabase());
  SampleSpamFile file;
  ASSERT_EQ(OpenSampleSpam(&file), 3);
  LearnSampleSpamMail(&file);
  LearnSampleSpamMail(&file);
  EXPECT_EQ(g_SampleHeaderIndex, 1);  // pairs 2, then 0
  EXPECT_TRUE(errors.empty());
  LearnSampleSpamMail(&file);  // the damaged record
  EXPECT_EQ(Count("Learn Sample Spam Mail - Failed !!!"), 1);
  LearnSampleSpamMail(&file);  // the end: nothing more
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(g_SampleHeaderIndex, 1);
  EXPECT_TRUE(g_TrainSBaseFunc->FinishTraining());  // no training base is left behind
}

TEST_F(SampleSpamLearningTest, FailedLearnIsReportedAndTheStepGoesOn) {
  WriteSamples("2\r\nL 1 1\na\r\nL 1 2\nb");
  SampleSpamFile file;
  ASSERT_EQ(OpenSampleSpam(&file), 2);
  LearnSampleSpamMail(&file);  // no training base: the engine refuses
  LearnSampleSpamMail(&file);
  EXPECT_EQ(Count("DB Not Open!!"), 2);
  EXPECT_EQ(g_SampleHeaderIndex, 1);
}

TEST_F(SampleSpamLearningTest, MissingFileCountsNoSamples) {
  g_SampleSpamPath.Set("C:\\Program\\missing.hlq");
  SampleSpamFile file;
  EXPECT_EQ(OpenSampleSpam(&file), 0);
  EXPECT_EQ(errors, std::vector<std::string>{"Cannot open Sample Spam file."});
  LearnSampleSpamMail(&file);
  EXPECT_EQ(errors.size(), 1u);
}

}  // namespace
