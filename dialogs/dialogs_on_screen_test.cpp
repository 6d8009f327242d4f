// The dialogs under a real platform plugin: boxes show for real and a person
// answers them on the interface thread, as on a user's screen.
#include <gtest/gtest.h>

#include <atomic>

#include "dialogs/dialog_test_support.h"
#include "dialogs/frm_training.h"
#include "platform/vcl/screen_user.h"
#include "platform/win/thread.h"
#include "training/training_status.h"

namespace {

using namespace vcl;

std::atomic<int> g_boxAnswer{0};

// A run that, asked to stop, reports a failure in a box before it ends, as the
// run's catch-all does.
DWORD RunThatStopsWithABox(LPVOID parameter) {
  auto* status = static_cast<_TrainingStatusStruct*>(parameter);
  while (g_TrainingCancel == 0) Sleep(1);
  g_boxAnswer = MessageBoxA(nullptr, "Exception Error raised!!!", "Quorvane Training", MB_OK);
  PublishTrainingState(*status, tsCancelled);
  return 0;
}

class DialogsOnScreenTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ResetTrainingStatus(status_);
    g_TrainingStatus = &status_;
    g_TrainingCancel = 0;
    g_boxAnswer = 0;
  }
  void TearDown() override {
    g_TrainingStatus = nullptr;
    g_TrainingCancel = 0;
    DialogTest::TearDown();
  }
  _TrainingStatusStruct status_;
};

// Cancel waits for the run to stop; the run's last box must still show.
TEST_F(DialogsOnScreenTest, CancellingARunThatEndsWithABoxShowsTheBoxAndCloses) {
  TfrmTraining f(nullptr);
  status_.totalCycles = 6;
  status_.cycle = 2;
  PublishTrainingState(status_, tsRunning);
  f.Show();
  f.OnTimer(nullptr);
  ScreenUser person;
  person.AnswerBox("Exception Error raised!!!", IDOK);
  HANDLE run = CreateThread(nullptr, 0, RunThatStopsWithABox, &status_, 0, nullptr);
  ASSERT_NE(run, nullptr);
  {
    HangGuard guard("Cancel in the training window while the run shows a box", 30);
    ASSERT_TRUE(ScreenUser::Press(f.btnCancel));
  }
  EXPECT_EQ(ReadTrainingState(status_), tsCancelled);
  EXPECT_FALSE(f.Visible);
  EXPECT_EQ(g_boxAnswer.load(), IDOK);
  ASSERT_EQ(person.Answered().size(), 1u);
  EXPECT_EQ(person.Answered()[0].caption, "Quorvane Training");
  EXPECT_EQ(WaitForSingleObject(run, 5000), WAIT_OBJECT_0);
  CloseHandle(run);
}

}  // namespace
