// quorvane-host: the stand-in mail client. It installs and registers the
// add-in when needed, opens the profile's store, loads the add-in as the
// client does and then either shows its explorer window to a person or, with
// no display, runs the scripted job and tells what the filter did.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/addin_finder.h"
#include "host/console.h"
#include "host/corpus.h"
#include "host/explorer_window.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "host/registry_text.h"
#include "host/scripted_run.h"
#include "platform/store/folder_layout.h"
#include "platform/store/profile.h"
#include "platform/vcl/forms.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"
#include "services/data_paths.h"

namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] =
    "usage: quorvane-host [options]\n"
    "  --store DIR          the mail store, a maildir tree (default: the profile's); it must\n"
    "                       exist unless --ham or --spam fill a new one\n"
    "  --layout LAYOUT      read the store as fs (folders are sub-directories: Inbox/,\n"
    "                       Work/Sub/) or maildir++ (the root is the Inbox, folders .Work,\n"
    "                       .Work.Sub); default: what the store's folder shows\n"
    "  --profile NAME       the mail profile's name (default: the profile's)\n"
    "  --ham LIST           fill a new store: non-spam mail files, one per line\n"
    "  --spam LIST          fill a new store: spam mail files, one per line\n"
    "  --hold-back N        every Nth mail of each side arrives later as new mail; 0: none\n"
    "                       (default 5)\n"
    "  --script             run the scripted job (the default without a display)\n"
    "  --window             show the explorer window (the default with a display)\n"
    "  --graph PNG          where the scripted job leaves the graph's picture\n"
    "  --timeout SECONDS    the training wait gives up once the training window's counts\n"
    "                       have not moved for this long (default 900); however long a run\n"
    "                       takes in total, it is not cut off while they move\n"
    "  --trace FILE         where the add-in's engine traces go (default: nowhere; the\n"
    "                       client shows no standard output of the add-in)\n"
    "  --setup              install and register the add-in again\n"
    "  --uninstall          unregister the add-in and remove the client's entry, then stop\n";

// Training is offered from this many non-spam mails on.
constexpr std::size_t kMailToTrain = 100;

struct Options {
  std::string storeDir, profileName, layout, hamList, spamList, graphPng, traceFile;
  std::size_t holdEvery = 5;
  long timeout = 900;
  bool script = false, setup = false, uninstall = false;
};

enum class Parsed { kRun, kHelp, kUsageError };

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::strcmp(platform, "offscreen") == 0) return false;
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// A whole number from min on, digits only.
bool ParseCount(const std::string& text, long min, long* out) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *out = std::stol(text);
  return *out >= min;
}

Parsed UsageError(const std::string& what) {
  std::fprintf(stderr, "quorvane-host: %s\n%s", what.c_str(), kUsage);
  return Parsed::kUsageError;
}

Parsed ParseOptions(int argc, char** argv, Options* o) {
  o->script = !HasDisplay();
  bool help = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    long number = 0;
    if (arg == "--store" || arg == "--profile" || arg == "--layout" || arg == "--ham" || arg == "--spam" ||
        arg == "--graph" || arg == "--trace" || arg == "--hold-back" || arg == "--timeout") {
      if (!value(&text)) return UsageError(arg + " needs a value");
    }
    if (arg == "--store") o->storeDir = text;
    else if (arg == "--profile") o->profileName = text;
    else if (arg == "--layout") {
      store::LayoutKind kind;
      if (!store::ParseLayoutName(text, &kind)) {
        return UsageError("--layout wants fs or maildir++, not \"" + text + "\"");
      }
      o->layout = text;
    }
    else if (arg == "--ham") o->hamList = text;
    else if (arg == "--spam") o->spamList = text;
    else if (arg == "--graph") o->graphPng = text;
    else if (arg == "--trace") o->traceFile = text;
    else if (arg == "--hold-back") {
      if (!ParseCount(text, 0, &number)) {
        return UsageError("--hold-back wants a whole number of 0 or more, not \"" + text + "\"");
      }
      o->holdEvery = static_cast<std::size_t>(number);
    } else if (arg == "--timeout") {
      if (!ParseCount(text, 1, &o->timeout)) {
        return UsageError("--timeout wants a whole number of seconds, 1 or more, not \"" + text +
                          "\"");
      }
    } else if (arg == "--script") o->script = true;
    else if (arg == "--window") o->script = false;
    else if (arg == "--setup") o->setup = true;
    else if (arg == "--uninstall") o->uninstall = true;
    else if (arg == "-h" || arg == "--help") help = true;
    else return UsageError("unknown argument " + arg);
  }
  return help ? Parsed::kHelp : Parsed::kRun;
}

// The layout the store would be read in, and why; nothing is made or written.
std::string LayoutNow(const store::Profile& profile) {
  const store::RootSurvey survey = store::SurveyRoot(profile.storeDir);
  const store::LayoutChoice choice = store::ChooseLayout(survey, profile.layout);
  std::string text = std::string(store::LayoutName(choice.kind)) + " (" + choice.reason + ")";
  const std::string left = store::LayoutLeavesOut(survey, choice.kind);
  return left.empty() ? text : text + "; " + left;
}

// The usage, then the environment the client reads and what it gives now.
void PrintHelp(const store::Profile& profile) {
  std::printf(
      "%s\nenvironment:\n"
      "  QV_REGISTRY_FILE     the registry file (default: $XDG_CONFIG_HOME/quorvane/registry.reg,\n"
      "                       else ~/.config/quorvane/registry.reg)\n"
      "                       now: %s\n"
      "  QV_DRIVE_ROOT        the folder that plays drive C:, with the program and data folders\n"
      "                       (default: $XDG_DATA_HOME/quorvane/drive_c, else\n"
      "                       ~/.local/share/quorvane/drive_c)\n"
      "                       now: %s\n"
      "  QV_MAIL_STORE        the profile's mail store (default: beside QV_DRIVE_ROOT, that\n"
      "                       folder's name + \"_mail\", when it is set; else\n"
      "                       $XDG_DATA_HOME/quorvane/Mail, else ~/.local/share/quorvane/Mail)\n"
      "                       now: %s\n"
      "  QV_MAIL_PROFILE      the mail profile's name (default: Default)\n"
      "                       now: %s\n"
      "  QV_MAIL_LAYOUT       the store's layout, fs or maildir++, as --layout (default: fs\n"
      "                       when Inbox/ is a maildir, else maildir++ when the root has dot\n"
      "                       folders or holds mail and no folders, else fs)\n"
      "                       now: %s\n"
      "  QV_ADDRESS_BOOK      the address book (default: contacts.vcf beside the store)\n"
      "                       now: %s\n",
      kUsage, win::RegistryFile().c_str(), win::DriveRoot().c_str(), profile.storeDir.c_str(),
      profile.name.c_str(), LayoutNow(profile).c_str(), profile.addressBookPath.c_str());
}

// An installed library older than the one built is installed again.
bool IsOlder(const std::string& installed, const std::string& built) {
  std::error_code a, b;
  auto installedTime = fs::last_write_time(installed, a);
  auto builtTime = fs::last_write_time(built, b);
  return !a && !b && installedTime < builtTime;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "quorvane-host: %s\n", what.c_str());
  return 1;
}

bool EnsureInstalled(bool again, std::FILE* out, std::string* error) {
  host::AddinRegistration registration;
  const host::InstallSources sources = host::DefaultInstallSources();
  if (!again && host::FindAddin(host::kAddinProgId, &registration, error) &&
      !IsOlder(registration.serverPath, sources.addinLibrary)) {
    return true;
  }
  error->clear();
  host::Installation installation;
  if (!host::Install(sources, &installation, error)) return false;
  std::fprintf(out, "quorvane-host: installed %s in %s and registered it\n",
               fs::path(installation.libraryPath).filename().c_str(),
               win::HostPath(installation.programPath).c_str());
  return true;
}

// Where the add-in keeps the profile's settings and files: the profile's
// name as the add-in cleans it into one key and one folder name.
std::string SettingsKey(const store::Profile& profile) {
  return std::string(host::kProductKey) + "\\" + ProfileFolderName(profile.name);
}
// The profile's data folders and files as the add-in makes them, as host paths.
DataPaths HostDataPaths(const store::Profile& profile) {
  DataPaths paths = MakeDataPaths(host::DataDirectory(), profile.name);
  for (std::string* path : {&paths.profileDir, &paths.logDir, &paths.dbDir, &paths.logPath}) {
    *path = win::HostPath(*path);
  }
  return paths;
}

// A store of the user's must be there: opening one that is not would make it.
bool CheckStoreFolder(const Options& o, const store::Profile& profile, std::string* error) {
  const bool filling = !o.hamList.empty() || !o.spamList.empty();
  if (o.storeDir.empty() || filling) return true;
  std::error_code ec;
  if (!fs::is_directory(profile.storeDir, ec)) {
    *error = "there is no mail store folder " + profile.storeDir;
    return false;
  }
  if (!host::HasMaildir(profile.storeDir)) {
    *error = "no maildirs found in " + profile.storeDir +
             " (a store is a folder tree of maildirs: Inbox/, Spam/, your folders)";
    return false;
  }
  return true;
}

// Without a trained base the job can only train, and training needs mail.
bool Trained(const store::Profile& profile) {
  std::error_code ec;
  return fs::exists(fs::path(HostDataPaths(profile).dbDir) / "filterdb.kzd", ec);
}

// Why a store cannot be trained on: how much non-spam mail it holds, and, in
// case the layout was guessed wrong, what that layout left unread.
std::string TooLittleMail(const store::MessageStore& mailStore, const store::Profile& profile,
                          const host::StorePlan& plan, std::size_t ham) {
  std::string text = "the store " + profile.storeDir + " holds " + std::to_string(ham) +
                     " non-spam mails outside the spam folder \"" + plan.spamFolder +
                     "\"; training needs at least " + std::to_string(kMailToTrain);
  const store::LayoutKind kind = mailStore.layout();
  text += "; read as " + std::string(store::LayoutName(kind)) + " (" + mailStore.layoutReason() + ")";
  const std::string left = store::LayoutLeavesOut(store::SurveyRoot(mailStore.root()), kind);
  if (!left.empty()) {
    const store::LayoutKind other =
        kind == store::LayoutKind::kFs ? store::LayoutKind::kMaildirPlusPlus : store::LayoutKind::kFs;
    text += "; " + left + " (--layout " + std::string(store::LayoutName(other)) + " reads them)";
  }
  return text;
}

// A store the user brought, looked at before anything is held back: one that
// cannot be trained on is left as it was.
bool StoreCanTrain(store::MessageStore& mailStore, const store::Profile& profile,
                   const host::StorePlan& plan, std::string* error) {
  if (Trained(profile)) return true;
  std::size_t ham = host::CountNonSpamMail(mailStore, plan.spamFolder), inbox = 0;
  mailStore.CountItems(mailStore.StandardFolderId(store::StandardFolder::kInbox), &inbox);
  // What training sees once every holdEvery-th mail of the Inbox is held back.
  if (plan.holdEvery > 0) ham -= std::min(ham, inbox / plan.holdEvery);
  if (ham >= kMailToTrain) return true;
  *error = TooLittleMail(mailStore, profile, plan, ham);
  return false;
}

// Fills a new store from the lists, or holds mail back from the store given.
bool PrepareStore(const Options& o, const store::Profile& profile, const host::StorePlan& plan,
                  std::FILE* out, std::vector<host::LabeledMail>* newMail, std::string* error) {
  std::shared_ptr<store::MessageStore> mailStore;
  if (store::Status s = store::OpenProfileStore(&mailStore); !s.ok()) {
    *error = "cannot open the store " + profile.storeDir + ": " + s.message();
    return false;
  }
  if (!o.hamList.empty() || !o.spamList.empty()) {
    std::vector<std::string> ham, spam;
    if ((!o.hamList.empty() && !host::ReadMailList(o.hamList, &ham, error)) ||
        (!o.spamList.empty() && !host::ReadMailList(o.spamList, &spam, error))) {
      return false;
    }
    host::StoreCounts counts;
    if (!host::PopulateStore(*mailStore, ham, spam, plan, &counts, newMail, error)) return false;
    std::fprintf(out, "quorvane-host: store %s filled: %zu in Inbox, %zu in %s, %zu in %s\n",
                 profile.storeDir.c_str(), counts.inbox, counts.userFolder,
                 plan.userFolder.c_str(), counts.spamFolder, plan.spamFolder.c_str());
  } else if (!StoreCanTrain(*mailStore, profile, plan, error) ||
             !host::HoldBackFromStore(*mailStore, plan, newMail, error)) {
    return false;
  }
  std::fprintf(out, "quorvane-host: %zu mails held back to arrive as new mail\n", newMail->size());
  const std::size_t ham = host::CountNonSpamMail(*mailStore, plan.spamFolder);
  if (!Trained(profile) && ham < kMailToTrain) {
    *error = TooLittleMail(*mailStore, profile, plan, ham);
    // The mail held back goes back where it was.
    std::string refiled;
    if (!host::RefileHeldBack(*mailStore, plan, *newMail, &refiled)) *error += "; " + refiled;
    newMail->clear();
    return false;
  }
  return true;
}

int RunWindow(host::MailClient& client, vcl::TApplication& app, std::FILE* out) {
  // The window is up before the add-in starts, as the client's own is.
  host::ExplorerWindow window(client);
  window.Show();
  std::string error;
  if (!client.LoadAddin(host::kAddinProgId, &error) && !error.empty()) {
    std::fprintf(stderr, "quorvane-host: %s\n", error.c_str());
  }
  app.Run();
  client.Shutdown();
  std::fprintf(out, "quorvane-host: DllCanUnloadNow %s\n",
               client.CanUnloadNow() == S_OK ? "S_OK" : "S_FALSE");
  return 0;
}

double Percent(std::size_t part, std::size_t whole) { return whole ? 100.0 * part / whole : 0.0; }

// The add-in's error logs ("dd.err") that are there.
std::vector<std::string> ErrorLogs(const std::string& logFolder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(logFolder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".err") found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

void PrintReport(const host::ScriptedRunReport& report, const store::Profile& profile,
                 const host::StorePlan& plan, const std::string& graphPng, std::FILE* out) {
  const DataPaths data = HostDataPaths(profile);
  std::fprintf(out, "\n== quorvane-host: scripted run\n");
  std::fprintf(out, "add-in:            %s\n", report.connected ? "loaded and connected" : "not connected");
  if (report.trainedBefore) {
    std::fprintf(out, "training:          not needed, the trained base opened at start-up\n");
  } else {
    std::fprintf(out, "training:          %s (%.1f s)\n",
                 report.trained ? "done, filter enabled" : "not done", report.trainingSeconds);
  }
  std::fprintf(out, "new mail:          %zu delivered (%zu non-spam, %zu spam)\n", report.delivered,
               report.deliveredHam, report.deliveredSpam);
  std::fprintf(out, "moved to %-9s  %zu\n", (plan.spamFolder + ":").c_str(), report.movedToSpam);
  std::fprintf(out, "false positives:   %zu of %zu non-spam (%.2f%%)\n", report.falsePositives,
               report.deliveredHam, Percent(report.falsePositives, report.deliveredHam));
  std::fprintf(out, "false negatives:   %zu of %zu spam (%.2f%%)\n", report.falseNegatives,
               report.deliveredSpam, Percent(report.falseNegatives, report.deliveredSpam));
  for (const host::MisfiledMail& m : report.misfiled) {
    std::fprintf(out, "misfiled:          %s %s, record %s, x %s, y %s\n",
                 m.spam ? "spam" : "non-spam", m.source.c_str(),
                 m.code.empty() ? "none" : m.code.c_str(), m.x.empty() ? "-" : m.x.c_str(),
                 m.y.empty() ? "-" : m.y.c_str());
  }
  std::fprintf(out, "DllCanUnloadNow:   %s\n", report.canUnloadNow == S_OK ? "S_OK" : "S_FALSE");
  std::fprintf(out, "store:             %s\n", profile.storeDir.c_str());
  std::fprintf(out, "settings:          HKEY_CURRENT_USER\\%s in %s\n", SettingsKey(profile).c_str(),
               win::RegistryFile().c_str());
  std::fprintf(out, "record log:        %s\n", data.logPath.c_str());
  for (const std::string& log : ErrorLogs(data.logDir)) {
    std::fprintf(out, "error log:         %s\n", log.c_str());
  }
  std::fprintf(out, "base files:        %s/\n", data.dbDir.c_str());
  if (!graphPng.empty()) {
    std::fprintf(out, "graph:             %s%s\n", graphPng.c_str(), report.graphSaved ? "" : " (not made)");
  }
  for (const std::string& note : report.notes) std::fprintf(out, "note:              %s\n", note.c_str());
}

int RunScript(host::MailClient& client, const Options& o, const store::Profile& profile,
              const host::StorePlan& plan, const std::vector<host::LabeledMail>& newMail,
              std::FILE* out) {
  host::ScriptedRunOptions options;
  options.spamFolder = plan.spamFolder;
  options.trainingTimeoutSeconds = o.timeout;
  options.graphPng = o.graphPng;
  options.recordLogPath = HostDataPaths(profile).logPath;
  host::ScriptedRunReport report;
  std::string error;
  const bool ok = host::RunScripted(client, newMail, options, &report, &error);
  PrintReport(report, profile, plan, o.graphPng, out);
  std::fflush(out);
  if (!ok) return Fail(error);
  return report.trained && report.canUnloadNow == S_OK ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const Parsed parsed = ParseOptions(argc, argv, &o);
  if (parsed == Parsed::kUsageError) return 2;
  store::Profile profile = store::CurrentProfile();
  if (!o.storeDir.empty()) profile.storeDir = fs::absolute(o.storeDir).string();
  if (!o.profileName.empty()) profile.name = o.profileName;
  if (!o.layout.empty()) profile.layout = o.layout;
  store::SetProfile(profile);
  profile = store::CurrentProfile();
  if (parsed == Parsed::kHelp) {
    PrintHelp(profile);
    return 0;
  }
  std::string error;
  std::FILE* out = host::SeparateTraces(o.traceFile, &error);
  if (!out) return Fail(error);
  if (o.uninstall) {
    if (!host::Uninstall(&error)) return Fail(error);
    std::fprintf(out, "quorvane-host: add-in unregistered\n");
    return 0;
  }

  // The client is the user-interface thread's owner from here on.
  vcl::TApplication app(argc, argv);
  if (!EnsureInstalled(o.setup, out, &error)) return Fail(error);

  if (!CheckStoreFolder(o, profile, &error)) return Fail(error);

  host::StorePlan plan;
  plan.holdEvery = o.holdEvery;
  plan.spamFolder =
      host::ReadString(HKEY_CURRENT_USER, SettingsKey(profile), "Spam Folder Name").value_or("Spam");
  std::vector<host::LabeledMail> newMail;
  if (o.script && !PrepareStore(o, profile, plan, out, &newMail, &error)) return Fail(error);

  std::unique_ptr<host::MailClient> client = host::MailClient::Open(&error);
  if (!client) return Fail(error);
  if (!o.script) return RunWindow(*client, app, out);
  return RunScript(*client, o, profile, plan, newMail, out);
}
