// One point of the scale benchmark (bench/scale_bench.sh): the main job's
// client on a store that make_big_store made, in a process of its own so that
// its peak memory is its own.
//
//   scale_bench train   --store DIR [--hold-back N] [--timeout S]
//   scale_bench startup --store DIR
//
// The machine comes from the environment as for quorvane-host
// (QV_REGISTRY_FILE, QV_DRIVE_ROOT). `train` installs the add-in, holds every
// Nth mail of the Inbox and the spam folder back (default 50), runs the
// scripted job (training through the pre-training window, then the held-back
// mail as new mail) and prints its figures; `startup` loads the add-in on the
// trained store, times its start-up and shuts down. Figures are printed one
// per line as "name value".
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "host/console.h"
#include "host/corpus.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "host/scripted_run.h"
#include "platform/office/explorer_bars.h"
#include "platform/store/profile.h"
#include "platform/vcl/forms.h"
#include "platform/win/ui_thread.h"

namespace {

namespace fs = std::filesystem;

std::FILE* g_out = stdout;  // the figures; the engine's traces go nowhere

double Seconds(clockid_t clock) {
  timespec ts{};
  ::clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The training window's status steps as the run's phases: the folder walks,
// creating the base, the four passes, finishing (after the last pass has
// learned its last mail, until verifying shows) and verifying.
void PrintPhases(const host::ScriptedRunReport& r) {
  const std::vector<host::TrainingMark>& marks = r.trainingMarks;
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const double end = i + 1 < marks.size() ? marks[i + 1].seconds : r.trainingSeconds;
    std::fprintf(g_out, "phase %.2f %s | %s%s\n", end - marks[i].seconds, marks[i].cycle.c_str(),
                marks[i].status.c_str(), marks[i].passComplete ? " | pass done" : "");
  }
}

int Train(std::size_t holdEvery, long timeout) {
  std::string error;
  host::Installation installation;
  if (!host::Install(host::DefaultInstallSources(), &installation, &error)) {
    std::fprintf(stderr, "scale_bench: %s\n", error.c_str());
    return 1;
  }
  host::StorePlan plan;
  plan.holdEvery = holdEvery;
  std::vector<host::LabeledMail> newMail;
  {
    std::shared_ptr<store::MessageStore> mailStore;
    if (!store::OpenProfileStore(&mailStore).ok() ||
        !host::HoldBackFromStore(*mailStore, plan, &newMail, &error)) {
      std::fprintf(stderr, "scale_bench: cannot hold mail back: %s\n", error.c_str());
      return 1;
    }
  }
  const double wall = Seconds(CLOCK_MONOTONIC);
  const double cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double uiCpu = Seconds(CLOCK_THREAD_CPUTIME_ID);
  std::unique_ptr<host::MailClient> client = host::MailClient::Open(&error);
  if (!client) {
    std::fprintf(stderr, "scale_bench: %s\n", error.c_str());
    return 1;
  }
  host::ScriptedRunOptions options;
  options.spamFolder = plan.spamFolder;
  options.trainingTimeoutSeconds = timeout;
  host::ScriptedRunReport r;
  if (!host::RunScripted(*client, newMail, options, &r, &error)) {
    std::fprintf(stderr, "scale_bench: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(g_out, "trained %d\n", r.trained ? 1 : 0);
  std::fprintf(g_out, "run_s %.2f\n", Seconds(CLOCK_MONOTONIC) - wall);
  std::fprintf(g_out, "cpu_s %.2f\n", Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu);
  std::fprintf(g_out, "ui_thread_cpu_s %.2f\n", Seconds(CLOCK_THREAD_CPUTIME_ID) - uiCpu);
  std::fprintf(g_out, "pretraining_shown_s %.2f\n", r.preTrainingShownSeconds);
  std::fprintf(g_out, "pretraining_count_s %.2f\n", r.preTrainingCountedSeconds - r.preTrainingShownSeconds);
  std::fprintf(g_out, "training_s %.2f\n", r.trainingSeconds);
  PrintPhases(r);
  std::fprintf(g_out, "new_mail %zu\n", r.newMailMs.size());
  std::fprintf(g_out, "new_mail_median_ms %.2f\n", Percentile(r.newMailMs, 0.5));
  std::fprintf(g_out, "new_mail_p99_ms %.2f\n", Percentile(r.newMailMs, 0.99));
  std::fprintf(g_out, "false_positives %zu\nfalse_negatives %zu\n", r.falsePositives, r.falseNegatives);
  std::fprintf(g_out, "peak_rss_kib %ld\n", corpus::PeakRssKiB());
  for (const std::string& note : r.notes) std::fprintf(g_out, "note %s\n", note.c_str());
  return r.trained ? 0 : 1;
}

int StartUp() {
  std::string error;
  const double wall = Seconds(CLOCK_MONOTONIC);
  std::unique_ptr<host::MailClient> client = host::MailClient::Open(&error);
  if (!client) {
    std::fprintf(stderr, "scale_bench: %s\n", error.c_str());
    return 1;
  }
  const double opened = Seconds(CLOCK_MONOTONIC);
  if (!client->LoadAddin(host::kAddinProgId, &error)) {
    std::fprintf(stderr, "scale_bench: the add-in did not load: %s\n", error.c_str());
    return 1;
  }
  const double loaded = Seconds(CLOCK_MONOTONIC);
  std::fprintf(g_out, "client_open_s %.3f\n", opened - wall);
  std::fprintf(g_out, "startup_s %.3f\n", loaded - opened);
  // The trained base opened: the toolbar's Spam button is enabled.
  VARIANT_BOOL on = VARIANT_FALSE;
  const auto toolbar = client->AddinControls(office::kStandardBarName);
  const bool enabled = !toolbar.empty() && SUCCEEDED(toolbar[0]->get_Enabled(&on)) && on != VARIANT_FALSE;
  std::fprintf(g_out, "filter_enabled %d\n", enabled ? 1 : 0);
  std::fprintf(g_out, "peak_rss_kib %ld\n", corpus::PeakRssKiB());
  client->Shutdown();
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: scale_bench train --store DIR [--hold-back N] [--timeout S]\n"
               "       scale_bench startup --store DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  std::string storeDir;
  std::size_t holdEvery = 50;
  long timeout = 900;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--store") storeDir = argv[i + 1];
    else if (arg == "--hold-back") holdEvery = std::strtoul(argv[i + 1], nullptr, 10);
    else if (arg == "--timeout") timeout = std::strtol(argv[i + 1], nullptr, 10);
    else return Usage();
  }
  if (storeDir.empty() || (mode != "train" && mode != "startup")) return Usage();

  std::string error;
  g_out = host::SeparateTraces("", &error);
  if (!g_out) return 1;
  vcl::TApplication app(argc, argv);
  win::SetUiThread();
  store::Profile profile = store::CurrentProfile();
  profile.storeDir = fs::absolute(storeDir).string();
  store::SetProfile(profile);
  return mode == "train" ? Train(holdEvery, timeout) : StartUp();
}
