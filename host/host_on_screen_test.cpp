// The client with the add-in under a real platform plugin: windows and boxes
// show for real and a person answers them on the interface thread.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/host_test_support.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "platform/office/explorer_bars.h"
#include "platform/store/profile.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/screen_user.h"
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

class HostOnScreenTest : public host_test::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    win::ClearRecordedMessageBoxes();
  }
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

  vcl::ScreenUser person;
  person.OnModal("frmPreTraining", [](vcl::TForm& form) {
    return vcl::ScreenUser::Press(form.FindChildControl("btnYes"));  // once the count is done
  });
  person.AnswerBox("", IDOK);
  std::vector<com::ComPtr<CommandBarControl>> menu = client->AddinControls(office::kMenuBarName);
  ASSERT_GT(menu.size(), kMenuTraining);
  ASSERT_TRUE(client->Click(menu[kMenuTraining].Get()));
  ASSERT_EQ(person.PendingSteps(), 1u) << "the pre-training window was not started from";

  // The run's notice is asked for; the interface thread has not looked yet.
  for (int i = 0; i < 30000 && !BoxAsked("Quorvane"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(BoxAsked("Quorvane"));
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
