// The scripted job's waits: the training wait ends when the run's counts
// stand still, never on the run's total time.
#include "host/scripted_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/host_test_support.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "platform/store/fault.h"
#include "platform/vcl/extctrls.h"
#include "platform/win/ui_thread.h"

namespace host {
namespace {

using std::chrono::milliseconds;

class PumpWhileProgressingTest : public host_test::HostTest {};

TEST_F(PumpWhileProgressingTest, WaitsWhileTheWorkMovesAndGivesUpWhenItStandsStill) {
  struct Case {
    const char* what;
    int ticks;        // how often the work moves, 100 ms apart
    int doneAt;       // the tick that ends it; 0: it never ends
    bool ends;        // what the wait answers
    milliseconds atLeast;  // how long it must have waited
  };
  const milliseconds idle{400};
  const Case cases[] = {
      {"moves until it ends, well past the limit in total", 14, 14, true, milliseconds(1300)},
      {"moves three times, then stands still", 3, 0, false, milliseconds(250) + idle},
      {"never moves", 0, 0, false, idle - milliseconds(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int count = 0;
    vcl::TTimer timer;
    timer.Interval = 100;
    timer.OnTimer = [&](vcl::TObject*) {
      if (count < c.ticks) ++count;
    };
    timer.Enabled = c.ticks > 0;
    const auto start = std::chrono::steady_clock::now();
    const bool ended = PumpWhileProgressing([&] { return c.doneAt > 0 && count >= c.doneAt; },
                                            [&] { return std::to_string(count); }, idle);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ended, c.ends);
    EXPECT_GE(waited, c.atLeast);
    EXPECT_LT(waited, std::chrono::seconds(10));
  }
}

// Mail of two vocabularies that share no word.
std::string Mail(std::mt19937& random, bool spam, int n) {
  static const char* const kHam[] = {"meeting", "agenda", "project", "review", "schedule", "report",
                                     "budget", "team", "minutes", "draft", "release", "quarter"};
  static const char* const kSpam[] = {"winner", "prize", "casino", "pills", "discount", "cheap",
                                      "lottery", "offer", "bonus", "credit", "jackpot", "cash"};
  const char* const* words = spam ? kSpam : kHam;
  std::uniform_int_distribution<int> pick(0, 11);
  std::string body;
  for (int i = 0; i < 400; ++i) body += std::string(words[pick(random)]) + (i % 12 == 11 ? "\r\n" : " ");
  return "From: sender" + std::to_string(n % 13) + "@example.org\r\nTo: user@example.org\r\n"
         "Subject: " + words[pick(random)] + " " + std::to_string(n) +
         "\r\nDate: Mon, 7 Dec 2026 09:" + std::to_string(10 + n % 50) +
         ":00 +0000\r\nMessage-ID: <w" + std::to_string(n) + "@example.org>\r\n\r\n" + body + "\r\n";
}

// A store that trains, and a hook that holds up the training thread's reads
// of mail: a little each (a slow run), or once for long (a run that stands still).
class TrainingWaitTest : public host_test::HostTest {
 protected:
  void TearDown() override {
    store::SetFaultHook(nullptr);
    host_test::HostTest::TearDown();
  }

  void Run(const std::function<void()>& onRead, long timeoutSeconds, ScriptedRunReport* report) {
    std::string error;
    ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
    std::mt19937 random(11);
    std::vector<std::string> ham, spam;
    for (int i = 0; i < 160; ++i) {
      const bool isSpam = i % 4 == 3;
      const std::string path = dir_ + "/mail" + std::to_string(i) + ".eml";
      std::ofstream(path, std::ios::binary) << Mail(random, isSpam, i);
      (isSpam ? spam : ham).push_back(path);
    }
    std::shared_ptr<store::MessageStore> mailStore;
    ASSERT_TRUE(store::OpenProfileStore(&mailStore).ok());
    StorePlan plan;
    plan.holdEvery = 50;
    StoreCounts counts;
    std::vector<LabeledMail> newMail;
    ASSERT_TRUE(PopulateStore(*mailStore, ham, spam, plan, &counts, &newMail, &error)) << error;
    store::SetFaultHook([onRead](std::string_view op) {
      if (op == "ReadItem" && !win::IsUiThread()) onRead();
      return 0;
    });
    std::unique_ptr<MailClient> client = MailClient::Open(&error);
    ASSERT_TRUE(client) << error;
    ScriptedRunOptions options;
    options.trainingTimeoutSeconds = timeoutSeconds;
    ASSERT_TRUE(RunScripted(*client, newMail, options, report, &error)) << error;
  }
};

TEST_F(TrainingWaitTest, ARunLongerThanTheLimitIsNotCutOffWhileItsCountsMove) {
  // Some 6,000 reads of mail in the run: half a millisecond each make it
  // about three times the limit.
  ScriptedRunReport report;
  Run([] { std::this_thread::sleep_for(std::chrono::microseconds(500)); }, 1, &report);
  for (const std::string& note : report.notes) ADD_FAILURE() << note;
  EXPECT_TRUE(report.trained);
  EXPECT_GT(report.trainingSeconds, 2.0);  // the run did take longer than the limit
  // The window's status line went through the run's steps, and every mail
  // that arrived was timed to its decision.
  EXPECT_GE(report.trainingMarks.size(), 4u);
  EXPECT_EQ(report.newMailMs.size(), report.delivered);
  EXPECT_GT(report.delivered, 0u);
  EXPECT_GT(report.preTrainingCountedSeconds, 0.0);
}

TEST_F(TrainingWaitTest, ARunWhoseCountsStandStillIsCutOffAfterTheLimit) {
  // The fortieth read of the run hangs for three times the limit.
  std::atomic<int> reads{0};
  ScriptedRunReport report;
  Run([&reads] {
        if (++reads == 40) std::this_thread::sleep_for(std::chrono::seconds(3));
      },
      1, &report);
  EXPECT_FALSE(report.trained);
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_EQ(report.notes[0], "training stood still for 1 s without ending");
}

}  // namespace
}  // namespace host
