#include "training/training_status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>


namespace {

TEST(TrainingStatus, ResetClearsProgressAndKeepsChoices) {
  _TrainingStatusStruct s;
  s.totalCycles = 6;
  s.cycle = 5;
  s.spamCount = 11;
  s.nonSpamCount = 12;
  s.spamDone = 13;
  s.nonSpamDone = 14;
  s.spamToUse = 21;
  s.nonSpamToUse = 22;
  s.spamAvailable = 23;
  s.nonSpamAvailable = 24;
  s.sampleSpamUsed = 25;
  s.itemsSeen = 26;
  s.ratio = 1.5f;
  s.spamFactor = 2.5f;
  s.nonSpamFactor = 3.5f;
  std::memset(s.failureText, 'x', sizeof s.failureText);
  s.state = tsCancelled;
  s.learningStarted = 1;
  s.graphOpen = 1;
  s.phase = phVerifying;

  ResetTrainingStatus(s);

  EXPECT_EQ(s.totalCycles, 0);
  EXPECT_EQ(s.cycle, 0);
  EXPECT_EQ(s.spamCount, 0);
  EXPECT_EQ(s.nonSpamCount, 0);
  EXPECT_EQ(s.spamDone, 0);
  EXPECT_EQ(s.nonSpamDone, 0);
  EXPECT_EQ(s.itemsSeen, 0);
  EXPECT_EQ(s.ratio, 0.0f);
  for (char c : s.failureText) ASSERT_EQ(c, '\0');
  EXPECT_EQ(s.learningStarted, 0);
  EXPECT_EQ(ReadTrainingState(s), tsRunning);
  // Left as they were:
  EXPECT_EQ(s.spamToUse, 21);
  EXPECT_EQ(s.nonSpamToUse, 22);
  EXPECT_EQ(s.spamAvailable, 23);
  EXPECT_EQ(s.nonSpamAvailable, 24);
  EXPECT_EQ(s.sampleSpamUsed, 25);
  EXPECT_EQ(s.spamFactor, 2.5f);
  EXPECT_EQ(s.nonSpamFactor, 3.5f);
  EXPECT_EQ(s.graphOpen, 1);
  EXPECT_EQ(s.phase, phVerifying);
}

TEST(TrainingStatus, ResetWithoutRecordDoesNothing) {
  _TrainingStatusStruct* saved = g_TrainingStatus;
  g_TrainingStatus = nullptr;
  ResetTrainingStatus();
  _TrainingStatusStruct s;
  g_TrainingStatus = &s;
  s.cycle = 3;
  ResetTrainingStatus();
  EXPECT_EQ(s.cycle, 0);
  EXPECT_EQ(ReadTrainingState(s), tsRunning);
  g_TrainingStatus = saved;
}

TEST(TrainingStatus, FailureTextKeepsItsNulAndIsCutToFit) {
  struct Case {
    std::string text;
    std::string stored;
  };
  const std::string database = "Quorvane training failed to create the statistical database.";
  const Case cases[] = {
      {database, database},
      {"", ""},
      {std::string(99, 'a'), std::string(99, 'a')},
      {std::string(150, 'b'), std::string(99, 'b')},
  };
  for (const Case& c : cases) {
    _TrainingStatusStruct s;
    std::memset(s.failureText, 'z', sizeof s.failureText);
    SetTrainingFailureText(s, c.text.c_str());
    EXPECT_EQ(std::string(s.failureText), c.stored);
    EXPECT_EQ(s.failureText[kFailureTextSize - 1], '\0');
  }
  EXPECT_EQ(database.size(), 60u);
}

// The results a run publishes, written by the worker and checked by the reader.
void WriteResults(_TrainingStatusStruct& s, int round) {
  s.totalCycles = kTrainingCycles;
  s.cycle = 6;
  s.spamCount = 100 + round;
  s.nonSpamCount = 200 + round;
  s.spamDone = 100 + round;
  s.nonSpamDone = 200 + round;
  s.sampleSpamUsed = round;
  s.ratio = 2.0f;
  s.spamFactor = 1.0f;
  s.nonSpamFactor = 1.0f;
  s.learningStarted = 1;
  s.phase = phVerifying;
  SetTrainingFailureText(s, ("failure " + std::to_string(round)).c_str());
}

void ExpectResults(const _TrainingStatusStruct& s, int round) {
  EXPECT_EQ(s.totalCycles, kTrainingCycles);
  EXPECT_EQ(s.cycle, 6);
  EXPECT_EQ(s.spamCount, 100 + round);
  EXPECT_EQ(s.nonSpamCount, 200 + round);
  EXPECT_EQ(s.spamDone, 100 + round);
  EXPECT_EQ(s.nonSpamDone, 200 + round);
  EXPECT_EQ(s.sampleSpamUsed, round);
  EXPECT_EQ(s.ratio, 2.0f);
  EXPECT_EQ(s.learningStarted, 1);
  EXPECT_EQ(s.phase, phVerifying);
  EXPECT_EQ(std::string(s.failureText), "failure " + std::to_string(round));
}

// The training window's view: once it sees the end state, every result is there.
TEST(TrainingStatus, ReaderSeesAllResultsOnceTheStateIsPublished) {
  for (int round = 0; round < 200; ++round) {
    _TrainingStatusStruct s;
    std::thread worker([&s, round] {
      ResetTrainingStatus(s);
      WriteResults(s, round);
      PublishTrainingState(s, tsFailed);
    });
    TrainingState seen;
    while ((seen = ReadTrainingState(s)) != tsFailed) std::this_thread::yield();
    ExpectResults(s, round);
    worker.join();
  }
}

}  // namespace
