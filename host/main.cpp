// quorvane-host: the stand-in mail client. It installs and registers the
// add-in when needed, opens the profile's store, loads the add-in as the
// client does and then either shows its explorer window to a person or, with
// no display, runs the scripted job and tells what the filter did.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/addin_finder.h"
#include "host/corpus.h"
#include "host/explorer_window.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "host/registry_text.h"
#include "host/scripted_run.h"
#include "platform/store/profile.h"
#include "platform/vcl/forms.h"
#include "platform/win/paths.h"
#include "platform/win/ui_thread.h"

namespace {

constexpr char kUsage[] =
    "usage: quorvane-host [options]\n"
    "  --store DIR          the mail store, a maildir tree (default: the profile's)\n"
    "  --profile NAME       the mail profile's name (default: the profile's)\n"
    "  --ham LIST           fill a new store: non-spam mail files, one per line\n"
    "  --spam LIST          fill a new store: spam mail files, one per line\n"
    "  --hold-back N        every Nth mail of each side arrives later as new mail (default 5)\n"
    "  --script             run the scripted job (the default without a display)\n"
    "  --window             show the explorer window (the default with a display)\n"
    "  --graph PNG          where the scripted job leaves the graph's picture\n"
    "  --timeout SECONDS    longest wait for training (default 900)\n"
    "  --setup              install and register the add-in again\n"
    "  --uninstall          unregister the add-in and remove the client's entry, then stop\n";

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::strcmp(platform, "offscreen") == 0) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// An installed library older than the one built is installed again.
bool IsOlder(const std::string& installed, const std::string& built) {
  std::error_code a, b;
  auto installedTime = std::filesystem::last_write_time(installed, a);
  auto builtTime = std::filesystem::last_write_time(built, b);
  return !a && !b && installedTime < builtTime;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "quorvane-host: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string storeDir, profileName, hamList, spamList, graphPng;
  std::size_t holdEvery = 5;
  long timeout = 900;
  bool script = !HasDisplay(), setup = false, uninstall = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quorvane-host: %s needs a value\n%s", arg.c_str(), kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--store") storeDir = value();
    else if (arg == "--profile") profileName = value();
    else if (arg == "--ham") hamList = value();
    else if (arg == "--spam") spamList = value();
    else if (arg == "--hold-back") holdEvery = std::stoul(value());
    else if (arg == "--graph") graphPng = value();
    else if (arg == "--timeout") timeout = std::stol(value());
    else if (arg == "--script") script = true;
    else if (arg == "--window") script = false;
    else if (arg == "--setup") setup = true;
    else if (arg == "--uninstall") uninstall = true;
    else if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "quorvane-host: unknown argument %s\n%s", arg.c_str(), kUsage);
      return 2;
    }
  }

  std::string error;
  if (uninstall) {
    if (!host::Uninstall(&error)) return Fail(error);
    std::printf("quorvane-host: add-in unregistered\n");
    return 0;
  }

  // The client is the user-interface thread's owner from here on.
  vcl::TApplication app(argc, argv);

  host::AddinRegistration registration;
  const host::InstallSources sources = host::DefaultInstallSources();
  if (setup || !host::FindAddin(host::kAddinProgId, &registration, &error) ||
      IsOlder(registration.serverPath, sources.addinLibrary)) {
    host::Installation installation;
    if (!host::Install(sources, &installation, &error)) return Fail(error);
    std::printf("quorvane-host: installed %s in %s and registered it\n",
                std::filesystem::path(installation.libraryPath).filename().c_str(),
                win::HostPath(installation.programPath).c_str());
  }

  store::Profile profile = store::CurrentProfile();
  if (!storeDir.empty()) profile.storeDir = std::filesystem::absolute(storeDir).string();
  if (!profileName.empty()) profile.name = profileName;
  store::SetProfile(profile);
  profile = store::CurrentProfile();

  host::StorePlan plan;
  plan.holdEvery = holdEvery;
  plan.spamFolder = host::ReadString(HKEY_CURRENT_USER,
                                     std::string(host::kProductKey) + "\\" + profile.name,
                                     "Spam Folder Name")
                        .value_or("Spam");
  std::vector<host::LabeledMail> newMail;
  if (script) {
    std::shared_ptr<store::MessageStore> mailStore;
    if (store::Status s = store::OpenProfileStore(&mailStore); !s.ok()) {
      return Fail("cannot open the store " + profile.storeDir + ": " + s.message());
    }
    if (!hamList.empty() || !spamList.empty()) {
      std::vector<std::string> ham, spam;
      if ((!hamList.empty() && !host::ReadMailList(hamList, &ham, &error)) ||
          (!spamList.empty() && !host::ReadMailList(spamList, &spam, &error))) {
        return Fail(error);
      }
      host::StoreCounts counts;
      if (!host::PopulateStore(*mailStore, ham, spam, plan, &counts, &newMail, &error)) {
        return Fail(error);
      }
      std::printf("quorvane-host: store %s filled: %zu in Inbox, %zu in %s, %zu in %s\n",
                  profile.storeDir.c_str(), counts.inbox, counts.userFolder,
                  plan.userFolder.c_str(), counts.spamFolder, plan.spamFolder.c_str());
    } else if (!host::HoldBackFromStore(*mailStore, plan, &newMail, &error)) {
      return Fail(error);
    }
    std::printf("quorvane-host: %zu mails held back to arrive as new mail\n", newMail.size());
  }

  std::unique_ptr<host::MailClient> client = host::MailClient::Open(&error);
  if (!client) return Fail(error);

  if (!script) {
    // The window is up before the add-in starts, as the client's own is.
    host::ExplorerWindow window(*client);
    window.Show();
    if (!client->LoadAddin(host::kAddinProgId, &error) && !error.empty()) {
      std::fprintf(stderr, "quorvane-host: %s\n", error.c_str());
    }
    app.Run();
    client->Shutdown();
    std::printf("quorvane-host: DllCanUnloadNow %s\n", client->CanUnloadNow() == S_OK ? "S_OK" : "S_FALSE");
    return 0;
  }

  host::ScriptedRunOptions options;
  options.spamFolder = plan.spamFolder;
  options.trainingTimeoutSeconds = timeout;
  options.graphPng = graphPng;
  host::ScriptedRunReport report;
  bool ok = host::RunScripted(*client, newMail, options, &report, &error);
  const std::string dataDir = win::HostPath(host::DataDirectory() + "\\" + profile.name);
  std::printf("\n== quorvane-host: scripted run\n");
  std::printf("add-in:            %s\n", report.connected ? "loaded and connected" : "not connected");
  if (report.trainedBefore) {
    std::printf("training:          not needed, the trained base opened at start-up\n");
  } else {
    std::printf("training:          %s (%.1f s)\n",
                report.trained ? "done, filter enabled" : "not done", report.trainingSeconds);
  }
  std::printf("new mail:          %zu delivered (%zu non-spam, %zu spam)\n", report.delivered,
              report.deliveredHam, report.deliveredSpam);
  std::printf("moved to %-9s  %zu\n", (plan.spamFolder + ":").c_str(), report.movedToSpam);
  std::printf("false positives:   %zu of %zu non-spam (%.2f%%)\n", report.falsePositives,
              report.deliveredHam,
              report.deliveredHam ? 100.0 * report.falsePositives / report.deliveredHam : 0.0);
  std::printf("false negatives:   %zu of %zu spam (%.2f%%)\n", report.falseNegatives,
              report.deliveredSpam,
              report.deliveredSpam ? 100.0 * report.falseNegatives / report.deliveredSpam : 0.0);
  std::printf("DllCanUnloadNow:   %s\n", report.canUnloadNow == S_OK ? "S_OK" : "S_FALSE");
  std::printf("store:             %s\n", profile.storeDir.c_str());
  std::printf("record log:        %s/Log/log.txt\n", dataDir.c_str());
  std::printf("error logs:        %s/Log/*.err\n", dataDir.c_str());
  std::printf("base files:        %s/DB/\n", dataDir.c_str());
  if (!graphPng.empty()) {
    std::printf("graph:             %s%s\n", graphPng.c_str(), report.graphSaved ? "" : " (not made)");
  }
  for (const std::string& note : report.notes) std::printf("note:              %s\n", note.c_str());
  if (!ok) return Fail(error);
  return report.trained && report.canUnloadNow == S_OK ? 0 : 1;
}
