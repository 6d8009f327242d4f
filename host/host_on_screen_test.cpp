// The client with the add-in under a real platform plugin: windows and boxes
// show for real and a person answers them on the interface thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "host/host_test_support.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "platform/office/explorer_bars.h"
#include "platform/store/profile.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/screen_user.h"
#include "platform/win/file.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// The add-in's menu: its popup, then Settings, Training, ...
constexpr std::size_t kMenuTraining = 2;

std::string Mail(int n) {
  return "From: Colleague <c" + std::to_string(n) + "@work.example.org>\r\nTo: user@example.org\r\n"
         "Subject: minutes " + std::to_string(n) + "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\n"
         "Message-ID: <w" + std::to_string(n) + "@example.org>\r\n\r\nThe minutes of the meeting.\r\n";
}

bool BoxAsked(const std::string& caption) {
  for (const win::MessageBoxRequest& box : win::RecordedMessageBoxes()) {
    if (box.caption == caption) return true;
  }
  return false;
}

// Holds a worker thread at one point until the test lets it go on.
class RunHold {
 public:
  void Arm() { armed_ = true; }
  // On the worker: waits, once armed, until released.
  void Reached() {
    if (!armed_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  bool WaitReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return reached_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  ~RunHold() { Release(); }

 private:
  std::atomic<bool> armed_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool released_ = false;
};

class HostOnScreenTest : public host_test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    win::ClearRecordedMessageBoxes();
  }
  void TearDown() override {
    win::SetFileFault(nullptr);
    hold_.Release();
    HostTest::TearDown();
  }
  RunHold hold_;
};

// A run that has nothing to learn as spam ends with a notice from its thread;
// the person closes the client meanwhile, and the client waits for the run.
TEST_F(HostOnScreenTest, ClosingTheClientWhileARunEndsWithANoticeShowsItAndCloses) {
  vcl::HangGuard whole("the client with a training run", 120);
  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;
  // No sample spam to make up for the empty spam folder.
  fs::remove(fs::path(win::HostPath(ProgramPath())) / "calllogText.hlq");
  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  ASSERT_TRUE(client->LoadAddin(kAddinProgId, &error)) << error;
  store::FolderInfo work;
  ASSERT_TRUE(client->store().CreateFolder(client->store().topFolderId(), "Work", &work).ok());
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(client->store().Deliver(work.id, Mail(i), store::DeliverOptions{}, nullptr).ok());
  }

  // The run looks for the sample spam just before its notice. It is held there
  // until the click has returned, so that the interface thread cannot have
  // answered the notice before the client is closed, however busy the machine.
  RunHold& hold = hold_;
  win::SetFileFault([&hold](std::string_view op, std::string_view path) -> DWORD {
    if (op == "CreateFile" && path.ends_with("/calllogText.hlq") && !win::IsUiThread()) hold.Reached();
    return 0;
  });
  vcl::ScreenUser person;
  person.OnModal("frmPreTraining", [&hold](vcl::TForm& form) {
    hold.Arm();  // the counting thread has read the sample file by the time Yes is enabled
    return vcl::ScreenUser::Press(form.FindChildControl("btnYes"));  // once the count is done
  });
  person.AnswerBox("", IDOK);
  std::vector<com::ComPtr<CommandBarControl>> menu = client->AddinControls(office::kMenuBarName);
  ASSERT_GT(menu.size(), kMenuTraining);
  ASSERT_TRUE(client->Click(menu[kMenuTraining].Get()));
  ASSERT_EQ(person.PendingSteps(), 1u) << "the pre-training window was not started from";
  ASSERT_TRUE(hold.WaitReached()) << "the run never looked for its sample spam";
  EXPECT_FALSE(BoxAsked("Quorvane"));
  hold.Release();

  // The run's notice is asked for; the interface thread has not looked yet.
  for (int i = 0; i < 30000 && !BoxAsked("Quorvane"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(BoxAsked("Quorvane"));
  EXPECT_EQ(person.PendingSteps(), 1u) << "the notice was answered before the client closed";
  {
    vcl::HangGuard guard("closing the client while the training run shows a notice", 30);
    client->Shutdown();
  }
  ASSERT_EQ(person.Answered().size(), 1u);
  EXPECT_EQ(person.Answered()[0].caption, "Quorvane");
  EXPECT_FALSE(client->AddinConnected());
  EXPECT_EQ(client->CanUnloadNow(), S_OK);
}

}  // namespace
}  // namespace host
