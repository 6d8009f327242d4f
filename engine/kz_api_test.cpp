#include "engine/kz_api.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/kz_mnemora.h"
#include "engine/kz_test_support.h"

namespace {

using kztest::ReadHost;
using kztest::SyntheticText;

class ApiTest : public kztest::EngineTest {
 protected:
  static KZResult Learn(const std::string& t, bool spam) {
    return KZLearnText(t.data(), static_cast<unsigned>(t.size()), spam);
  }
  static KZResult Classify(const std::string& t, float* x = nullptr, float* y = nullptr) {
    float sx = -1, sy = -1;
    KZResult r = KZClassifyText(t.data(), static_cast<unsigned>(t.size()), &sx, &sy);
    if (x) *x = sx;
    if (y) *y = sy;
    return r;
  }
  // A training run: four passes over 40 spam-like and 40 other texts.
  static void Train(unsigned seed = 0) {
    ASSERT_NO_FATAL_FAILURE(TrainThroughCalls(seed, 40));
    ASSERT_EQ(KZFinishTraining(), KZ_OK);
  }
};

TEST_F(ApiTest, TrainedBaseTellsSpamFromNonSpam) {
  Train();
  int right = 0;
  for (unsigned i = 1000; i < 1020; ++i) {
    float x, y;
    KZResult spam = Classify(SyntheticText(true, i), &x, &y);
    EXPECT_GT(x, 0.0f);
    right += spam == KZ_SPAM;
    right += Classify(SyntheticText(false, i)) == KZ_NOT_SPAM;
  }
  EXPECT_GE(right, 38);
  EXPECT_EQ(EngineTrainingBase(), nullptr);
  EXPECT_EQ(KZNextPass(), KZ_NO_BASE);
  EXPECT_EQ(KZFinishTraining(), KZ_NO_BASE);
  EXPECT_EQ(EngineRules().capacity, 0u);
}

TEST_F(ApiTest, ReopenedBaseClassifiesTheSame) {
  Train();
  std::vector<float> before;
  for (unsigned i = 0; i < 10; ++i) {
    float x, y;
    Classify(SyntheticText(i % 2 == 0, 500 + i) + " mixed words offer meeting", &x, &y);
    before.push_back(x);
    before.push_back(y);
  }
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  EXPECT_EQ(Classify("anything"), KZ_NO_BASE);
  ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
  for (unsigned i = 0; i < 10; ++i) {
    float x, y;
    Classify(SyntheticText(i % 2 == 0, 500 + i) + " mixed words offer meeting", &x, &y);
    EXPECT_EQ(x, before[2 * i]);
    EXPECT_EQ(y, before[2 * i + 1]);
  }
}

TEST_F(ApiTest, RelearningMovesScoresAndUnlearningTakesItBack) {
  Train();
  std::string text = SyntheticText(false, 77) + " casino winner";
  float x0, y0, x1, y1, x2, y2;
  Classify(text, &x0, &y0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(KZLearnOpenBase(text.data(), text.size(), true), KZ_OK);
  Classify(text, &x1, &y1);
  EXPECT_GT(x1 / y1, x0 / y0);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(KZUnlearnOpenBase(text.data(), text.size(), true), KZ_OK);
  Classify(text, &x2, &y2);
  EXPECT_FLOAT_EQ(x2, x0);
  EXPECT_FLOAT_EQ(y2, y0);
  // The counts live in the node file itself.
  ASSERT_EQ(KZLearnText(text.data(), text.size(), false), KZ_OK);  // no training base: the open base
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
  float x3, y3;
  Classify(text, &x3, &y3);
  EXPECT_TRUE(x3 != x2 || y3 != y2);
}

TEST_F(ApiTest, CallsWithoutABase) {
  EXPECT_EQ(KZLearnText("abc", 3, true), KZ_NO_BASE);
  EXPECT_EQ(KZLearnOpenBase("abc", 3, true), KZ_NO_BASE);
  EXPECT_EQ(KZUnlearnOpenBase("abc", 3, true), KZ_NO_BASE);
  EXPECT_EQ(KZNextPass(), KZ_NO_BASE);
  EXPECT_EQ(KZFinishTraining(), KZ_NO_BASE);
  float x = 5, y = 5;
  EXPECT_EQ(KZClassifyText("abc", 3, &x, &y), KZ_NO_BASE);
  EXPECT_EQ(x, 5);  // scores untouched
  EXPECT_EQ(KZCloseBase(), KZ_OK);
  EXPECT_EQ(KZOpenBase(kDir), KZ_FAILED);  // no base files
  EXPECT_EQ(EngineOpenBase(), nullptr);
}

TEST_F(ApiTest, EmptyTexts) {
  ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
  EXPECT_EQ(KZLearnText("", 0, true), KZ_OK);
  EXPECT_EQ(EngineTrainingBase()->Header().docCount, 1u);
  EXPECT_EQ(EngineTrainingBase()->Header().byteCount, 0u);
  Train();
  EXPECT_EQ(Classify(""), KZ_FAILED);
  EXPECT_EQ(KZClassifyText(nullptr, 10, nullptr, nullptr), KZ_FAILED);
}

TEST_F(ApiTest, CreateBaseSetsTheTrainingRulesAndReplacesTheOldBase) {
  ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
  KZRules r = EngineRules();
  EXPECT_EQ(r.capacity, 2000000u);
  EXPECT_EQ(r.headerThreshold, 2u);
  EXPECT_EQ(r.nodeThreshold, 2u);
  EXPECT_EQ(EngineTrainingBase()->Header().capacity, 2000000u);
  Learn("some text", true);
  KZMnemora* first = EngineTrainingBase();
  ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
  EXPECT_EQ(EngineTrainingBase()->Header().docCount, 0u);
  (void)first;
}

TEST_F(ApiTest, OpenBaseOfTheRememberedDirectoryNeedsAnOpenBase) {
  // Right after KZCreateBase the directory is remembered but nothing is open:
  // that is no success.
  ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
  EXPECT_EQ(KZOpenBase(kDir), KZ_FAILED);
  EXPECT_EQ(Classify("abc"), KZ_NO_BASE);
  // The training run's directory survives the failed open.
  for (unsigned i = 0; i < 10; ++i) {
    Learn(SyntheticText(true, i), true);
    Learn(SyntheticText(false, i), false);
  }
  EXPECT_EQ(KZFinishTraining(), KZ_OK);
  EXPECT_EQ(KZOpenBase(kDir), KZ_OK);  // open and remembered: nothing to do
  KZMnemora* open = EngineOpenBase();
  EXPECT_EQ(KZOpenBase(kDir), KZ_OK);
  EXPECT_EQ(EngineOpenBase(), open);
  EXPECT_EQ(KZCloseBase(), KZ_OK);
  EXPECT_EQ(KZOpenBase(kDir), KZ_OK);
  EXPECT_NE(EngineOpenBase(), nullptr);
  // A training run for another directory: its name is remembered, but the
  // open base is not its base.
  ASSERT_TRUE(win::CreateDirectoryTree("C:\\Other"));
  ASSERT_EQ(KZCreateBase("C:\\Other\\"), KZ_OK);
  EXPECT_EQ(KZOpenBase("C:\\Other\\"), KZ_FAILED);
  EXPECT_EQ(Classify("abc"), KZ_NO_BASE);
}

// The directory lost during a training run, by KZCloseBase, or alone (which
// the calls never do, but then the open base is there to be seen): the save
// fails, and neither the training base nor the open base is deleted.
TEST_F(ApiTest, FinishWithoutADirectoryKeepsTheTrainingBase) {
  Train();
  std::string probe = SyntheticText(true, 4242);
  float x0, y0;
  ASSERT_NE(Classify(probe, &x0, &y0), KZ_FAILED);
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "directory forgotten alone");
    if (!EngineOpenBase()) {
      ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
    }
    ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
    Learn(SyntheticText(true, 1), true);
    if (closed) {
      ASSERT_EQ(KZCloseBase(), KZ_OK);
    } else {
      EngineForgetBaseDir();
    }
    EXPECT_EQ(KZFinishTraining(), KZ_FAILED);
    EXPECT_NE(EngineTrainingBase(), nullptr);
    if (!closed) {
      float x, y;
      EXPECT_NE(Classify(probe, &x, &y), KZ_NO_BASE) << "the open base was deleted";
      EXPECT_EQ(x, x0);
      EXPECT_EQ(y, y0);
    }
  }
}

TEST_F(ApiTest, FailedSaveKeepsTheWorkingBase) {
  Train();
  std::vector<std::uint8_t> oldNodes = ReadHost(DbFile(".kzn"));
  std::vector<std::uint8_t> oldHeader = ReadHost(DbFile(".kzd"));
  float x0, y0;
  std::string probe = SyntheticText(true, 4242);
  Classify(probe, &x0, &y0);

  ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
  for (unsigned i = 0; i < 10; ++i) Learn(SyntheticText(false, i), false);
  for (const char* failing : {"WriteFile", "FlushFileBuffers", "CreateFile"}) {
    win::SetFileFault([failing](std::string_view op, std::string_view path) -> DWORD {
      return op == failing && path.find(".tmp") != std::string_view::npos ? ERROR_DISK_FULL : 0;
    });
    EXPECT_EQ(KZFinishTraining(), KZ_FAILED) << failing;
    win::SetFileFault(nullptr);
    // The old base is still open and unchanged, and no temporary file is left.
    float x, y;
    EXPECT_NE(Classify(probe, &x, &y), KZ_FAILED);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(ReadHost(DbFile(".kzd")), oldHeader);
    EXPECT_TRUE(ReadHost(DbFile(".kzn.tmp")).empty());
    EXPECT_NE(EngineTrainingBase(), nullptr);
  }
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  EXPECT_EQ(ReadHost(DbFile(".kzn")), oldNodes);
  // A missing directory is found before anything is deleted.
  ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
  ASSERT_EQ(KZCreateBase("C:\\NoSuchDir\\"), KZ_OK);
  EXPECT_EQ(KZFinishTraining(), KZ_FAILED);
  EXPECT_NE(EngineOpenBase(), nullptr);
  // Once the fault is gone the same training base saves.
  ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
  for (unsigned i = 0; i < 10; ++i) Learn(SyntheticText(false, i), false);
  EXPECT_EQ(KZFinishTraining(), KZ_OK);
  EXPECT_NE(ReadHost(DbFile(".kzd")), oldHeader);
}

TEST_F(ApiTest, FailedRenameLeavesTheOldFilesAndAllowsARetry) {
  Train();
  std::vector<std::uint8_t> oldHeader = ReadHost(DbFile(".kzd"));
  std::vector<std::uint8_t> oldNodes = ReadHost(DbFile(".kzn"));
  ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
  for (unsigned i = 0; i < 10; ++i) Learn(SyntheticText(false, i), false);
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "MoveFileEx" ? ERROR_ACCESS_DENIED : 0;
  });
  EXPECT_EQ(KZFinishTraining(), KZ_FAILED);
  win::SetFileFault(nullptr);
  // Closing the old base wrote its slot count (bytes 8 to 11); nothing else changed.
  std::vector<std::uint8_t> header = ReadHost(DbFile(".kzd"));
  std::fill(header.begin() + 8, header.begin() + 12, 0);
  EXPECT_EQ(header, oldHeader);
  EXPECT_EQ(ReadHost(DbFile(".kzn")), oldNodes);
  EXPECT_TRUE(ReadHost(DbFile(".kzd.tmp")).empty());
  ASSERT_NE(EngineTrainingBase(), nullptr);
  EXPECT_TRUE(EngineTrainingBase()->Finished());
  EXPECT_EQ(KZFinishTraining(), KZ_OK);
  EXPECT_NE(ReadHost(DbFile(".kzd")), oldHeader);
  EXPECT_EQ(EngineTrainingBase(), nullptr);
  EXPECT_NE(Classify(SyntheticText(false, 3)), KZ_FAILED);
}

TEST_F(ApiTest, ClassifyGoesOnWhileATrainingRunWorks) {
  Train();
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::thread ui([&] {
    std::string text = SyntheticText(true, 9);
    while (!done.load()) {
      KZResult r = KZClassifyText(text.data(), text.size(), nullptr, nullptr);
      if (r != KZ_SPAM && r != KZ_NOT_SPAM && r != KZ_NO_BASE) ++failures;
      KZLearnOpenBase("x", 1, false);
    }
  });
  Train(100);
  done = true;
  ui.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(Classify(SyntheticText(true, 3)), KZ_SPAM);
}

}  // namespace
