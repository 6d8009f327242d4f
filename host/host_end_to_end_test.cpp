// The whole job on a tiny store of generated mail: the client installs and
// loads the add-in, a scripted user trains it, new mail arrives and is filed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/corpus.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "host/scripted_run.h"
#include "platform/store/profile.h"
#include "platform/vcl/forms.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"

namespace fs = std::filesystem;

namespace host {
namespace {

const char* const kHamWords[] = {"meeting", "agenda", "project", "review", "schedule", "report",
                                 "budget", "team", "minutes", "draft", "release", "quarter"};
const char* const kSpamWords[] = {"winner", "prize", "casino", "pills", "discount", "cheap",
                                  "lottery", "offer", "bonus", "credit", "jackpot", "cash"};

std::string Generated(std::mt19937& random, bool spam, int n) {
  const char* const* words = spam ? kSpamWords : kHamWords;
  std::uniform_int_distribution<int> pick(0, 11);
  std::string subject = std::string(words[pick(random)]) + " " + words[pick(random)];
  std::string body;
  for (int i = 0; i < 60; ++i) body += std::string(words[pick(random)]) + (i % 12 == 11 ? "\r\n" : " ");
  std::string from = spam ? "Promotions <deals" + std::to_string(n) + "@offers.example.com>"
                          : "Colleague " + std::to_string(n % 7) + " <c" + std::to_string(n % 7) +
                                "@work.example.org>";
  return "Received: from mx.example.org by mail.example.org; Mon, 7 Dec 2026 10:00:00 +0000\r\n"
         "From: " + from + "\r\nTo: user@example.org\r\nSubject: " + subject + " " +
         std::to_string(n) + "\r\nDate: Mon, 7 Dec 2026 09:" + std::to_string(10 + n % 50) +
         ":00 +0000\r\nMessage-ID: <g" + std::to_string(n) + (spam ? "s" : "h") +
         "@example.org>\r\n\r\n" + body + "\r\n";
}

TEST(HostEndToEndTest, TrainsThenFilesNewMail) {
  vcl::TApplication::Ensure();
  win::SetUiThread();
  char tmpl[] = "/tmp/qv_host_e2e_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  // A machine the add-in was never installed on.
  win::SetDriveRoot(dir + "/drive_c");
  win::LoadRegistryText(
      "Windows Registry Editor Version 5.00\n\n"
      "[HKEY_CURRENT_USER\\Volatile Environment]\n"
      "\"APPDATA\"=\"C:\\\\Users\\\\user\\\\AppData\\\\Roaming\"\n");
  store::Profile profile;
  profile.name = "EndToEnd";
  profile.storeDir = dir + "/store";
  store::SetProfile(profile);

  std::string error;
  ASSERT_TRUE(Install(DefaultInstallSources(), nullptr, &error)) << error;

  // 130 non-spam and 40 spam mails; every fifth of each arrives later, which
  // leaves the 100 non-spam mails that training asks for.
  std::mt19937 random(7);
  std::vector<std::string> ham, spam;
  for (int i = 0; i < 170; ++i) {
    const bool isSpam = i >= 130;
    const std::string path = dir + "/mail" + std::to_string(i) + ".eml";
    std::ofstream(path, std::ios::binary) << Generated(random, isSpam, i);
    (isSpam ? spam : ham).push_back(path);
  }
  std::shared_ptr<store::MessageStore> mailStore;
  ASSERT_TRUE(store::OpenProfileStore(&mailStore).ok());
  StorePlan plan;
  StoreCounts counts;
  std::vector<LabeledMail> newMail;
  ASSERT_TRUE(PopulateStore(*mailStore, ham, spam, plan, &counts, &newMail, &error)) << error;
  EXPECT_EQ(counts.inbox + counts.userFolder, 104u);
  EXPECT_EQ(counts.spamFolder, 32u);
  ASSERT_EQ(newMail.size(), 34u);

  std::unique_ptr<MailClient> client = MailClient::Open(&error);
  ASSERT_TRUE(client) << error;
  ScriptedRunOptions options;
  options.trainingTimeoutSeconds = 120;
  options.graphPng = dir + "/graph.png";
  ScriptedRunReport report;
  ASSERT_TRUE(RunScripted(*client, newMail, options, &report, &error)) << error;
  for (const std::string& note : report.notes) ADD_FAILURE() << note;

  EXPECT_TRUE(report.connected);
  EXPECT_TRUE(report.trained);
  EXPECT_FALSE(report.trainedBefore);
  EXPECT_EQ(report.delivered, 34u);
  EXPECT_EQ(report.deliveredSpam, 8u);
  // The two vocabularies share no word: the filter must not mix them up.
  EXPECT_EQ(report.movedToSpam, 8u);
  EXPECT_EQ(report.falsePositives, 0u);
  EXPECT_EQ(report.falseNegatives, 0u);
  EXPECT_TRUE(report.graphSaved);
  EXPECT_EQ(report.canUnloadNow, S_OK);

  // The record log and the trained base are where the add-in keeps them.
  const fs::path data = win::HostPath(DataDirectory() + "\\EndToEnd");
  EXPECT_GT(fs::file_size(data / "Log" / "log.txt"), 0u);
  EXPECT_TRUE(fs::exists(data / "DB" / "filterdb.kzd"));

  client.reset();
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace host
