// The pre-training window under a real platform plugin: the counting thread's
// failed-call box shows for real and a person answers it on the interface
// thread while the window waits for that thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "dialogs/pre_training_test_support.h"
#include "platform/store/fault.h"
#include "platform/vcl/screen_user.h"
#include "platform/win/message_box.h"

namespace {

using pre_training_test::PreTrainingThreadTest;

bool BoxAsked() { return !win::RecordedMessageBoxes().empty(); }

// A new count waits for the earlier thread, which waits for its box.
TEST_F(PreTrainingThreadTest, ANewCountShowsTheEarlierThreadsBoxAndWaitsOnlyForIt) {
  FillStore();
  Put(store_.get(), Standard(store::StandardFolder::kInbox), 100);  // enough to train: no notice
  Connect();
  std::atomic<int> countReads{0};
  // The first item-count read fails: the failed-call box.
  store::SetFaultHook([&](std::string_view op) -> HRESULT {
    return op == "Count" && countReads.fetch_add(1) == 0 ? E_FAIL : S_OK;
  });
  win::ClearRecordedMessageBoxes();
  vcl::ScreenUser person;
  person.AnswerBox("", IDOK);
  TfrmPreTraining f(nullptr);
  f.StartPreTraining();
  for (int i = 0; i < 10000 && !BoxAsked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(BoxAsked());
  const auto start = std::chrono::steady_clock::now();
  {
    vcl::HangGuard guard("a new count while the earlier thread shows a box", 60);
    f.StartPreTraining();
  }
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(person.Answered().size(), 1u);
  EXPECT_LT(waited, 5.0) << "the new count waited for a thread that waited for its box";
  ASSERT_TRUE(vcl::PumpUntil([&] { return !f.Loading(); }, 60000));
  EXPECT_EQ(f.lblSpamAvail->Caption, "5");
  EXPECT_EQ(f.lblNonSpamAvail->Caption, "135");
  store::SetFaultHook(nullptr);
}

}  // namespace
