// The explorer window over a large folder: a generated store with a folder
// of 1,000, 10,000 and 100,000 mails, opened in the window as a person
// clicks it in the folder tree. Figures per size: the window's start (its
// folder tree's scan of the store and the first picture), the time from the
// click to the first screen of rows drawn (the sort, one screen of mails
// read, and the folder's listing unless the tree kept one from its scan), the
// same with the store listing the folder ("cold"), the resident memory with
// the window open and after the opening, the mails read for it, the slowest
// of 50 jumps to random places in the list (each drawn),
// the timer's reading of the store (on another thread) with the longest
// stall of the interface thread meanwhile, and a sort by Subject (which
// reads every mail).
//
//   explorer_bench [--keep DIR] [count...]     (default 1000 10000 100000)
//
// With --keep the generated stores stay in DIR and a later run uses them
// again (delivering 100,000 mails one by one, each written through to the
// disk, takes many minutes).
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "host/explorer_window.h"
#include "host/mail_client.h"
#include "platform/store/profile.h"
#include "platform/vcl/dispatcher.h"
#include "platform/vcl/forms.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Resident memory in MiB.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string Mail(int n, std::mt19937& random) {
  const char* const words[] = {"meeting", "agenda", "project", "review", "schedule", "report", "budget", "release"};
  std::string subject, body;
  for (int i = 0; i < 5; ++i) subject += std::string(words[random() % 8]) + " ";
  for (int i = 0; i < 120; ++i) body += std::string(words[random() % 8]) + (i % 12 == 11 ? "\r\n" : " ");
  return "Received: from mx.example.org by mail.example.org; Mon, 7 Dec 2026 10:00:00 +0000\r\n"
         "From: Colleague " + std::to_string(n % 97) + " <c" + std::to_string(n % 97) + "@example.org>\r\n"
         "To: user@example.org\r\nSubject: " + subject + std::to_string(n) +
         "\r\nDate: Mon, 7 Dec 2026 10:00:00 +0000\r\nMessage-ID: <b" + std::to_string(n) + "@example.org>\r\n\r\n" +
         body + "\r\n";
}

void Pump() {
  vcl::ProcessMessages();
  host::RunUiTasks();
}

bool Measure(int count, const fs::path& root) {
  store::Profile profile;
  profile.name = "Bench" + std::to_string(count);
  profile.storeDir = (root / profile.name).string();
  const fs::path done = root / (profile.name + ".done");
  const bool made = fs::exists(done);
  store::SetProfile(profile);
  std::string error;
  if (!made) {
    std::unique_ptr<host::MailClient> maker = host::MailClient::Open(&error);
    if (!maker) return std::fprintf(stderr, "explorer_bench: %s\n", error.c_str()), false;
    store::FolderInfo big;
    if (!maker->store().CreateFolder(maker->store().topFolderId(), "Big", &big).ok()) return false;
    std::mt19937 random(static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i) {
      store::DeliverOptions options;
      options.receivedMicros = (1796637600LL + 30LL * i) * 1000000;
      options.seen = i % 3 != 0;
      if (!maker->store().Deliver(big.id, Mail(i, random), options, nullptr).ok()) return false;
    }
    std::ofstream(done) << count << "\n";
  }
  // A client of its own, as after a restart: nothing of the folder is known yet.
  std::unique_ptr<host::MailClient> client = host::MailClient::Open(&error);
  if (!client) return false;
  const Clock::time_point start = Clock::now();
  host::ExplorerWindow window(*client);
  window.Show();
  Pump();
  window.form().Repaint();
  const double startMs = Ms(start);
  const double before = ResidentMiB();

  const Clock::time_point open = Clock::now();
  window.OpenFolder("Big");
  window.form().Repaint();
  const double openMs = Ms(open);
  const double after = ResidentMiB();
  const std::size_t read = window.Messages().HeadersRead();
  if (window.ItemRows() != count) {
    std::fprintf(stderr, "explorer_bench: %d rows shown of %d\n", window.ItemRows(), count);
    return false;
  }

  // The same without the listing the folder tree kept from its scan: the
  // store lists the folder.
  const Clock::time_point cold = Clock::now();
  window.Messages().Open(client->FolderId("Big"));
  window.form().Repaint();
  const double coldMs = Ms(cold);

  std::mt19937 jumps(5);
  double slowest = 0;
  for (int i = 0; i < 50; ++i) {
    const Clock::time_point t = Clock::now();
    window.MessageView().TopIndex = static_cast<int>(jumps() % static_cast<unsigned>(count));
    window.MessageView().Repaint();
    slowest = std::max(slowest, Ms(t));
  }
  // The timer's reading runs on another thread: its figure is the time until
  // the window shows what it read, and the interface thread's longest step
  // meanwhile (what a person scrolling would feel).
  const Clock::time_point tick = Clock::now();
  window.Tick();
  double stall = 0;
  while (window.ReadingStore()) {
    const Clock::time_point step = Clock::now();
    Pump();
    stall = std::max(stall, Ms(step));
  }
  const double tickMs = Ms(tick);
  const Clock::time_point sort = Clock::now();
  window.Messages().SortBy(host::MessageColumn::kSubject);
  window.MessageView().Repaint();
  const double sortMs = Ms(sort);

  std::printf("%8d  %8.1f  %9.1f  %9.1f  %9.1f  %9.1f  %10zu  %11.2f  %7.1f  %9.2f  %8.1f\n", count, startMs, openMs,
              coldMs, before, after, read, slowest, tickMs, stall, sortMs);
  std::fflush(stdout);
  client->Shutdown();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::vector<int> counts;
  fs::path kept;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep" && i + 1 < argc) {
      kept = argv[++i];
    } else {
      counts.push_back(std::atoi(argv[i]));
    }
  }
  if (counts.empty()) counts = {1000, 10000, 100000};
  const fs::path root = kept.empty() ? fs::temp_directory_path() / ("qv_explorer_bench_" + std::to_string(getpid())) : kept;
  fs::create_directories(root);
  setenv("QV_REGISTRY_FILE", (root / "registry.reg").c_str(), 1);
  setenv("QV_DRIVE_ROOT", (root / "drive").c_str(), 1);
  vcl::TApplication::Ensure();
  win::SetUiThread();
  win::SetDriveRoot((root / "drive").string());
  win::LoadRegistryText("Windows Registry Editor Version 5.00\n\n");
  std::printf("   mails  start ms   open ms   cold ms   RSS MiB  after MiB  mails read  jump ms max  tick ms  stall ms  sort ms\n");
  bool ok = true;
  for (int count : counts) ok = Measure(count, root) && ok;
  std::error_code ec;
  if (kept.empty()) fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
