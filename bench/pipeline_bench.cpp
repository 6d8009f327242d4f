// The training run and the new-mail pipeline over a mail store built from the
// corpus, headless, set up the way the add-in sets itself up. It builds a fresh
// maildir store (training non-spam alternately into the Inbox and a user
// folder, training spam into the spam folder), runs the training thread on
// every mail there, then delivers each held-out mail into the Inbox as new
// mail, pumps the notification and times it to its decision. Held-out mails are
// every fifth of each side, paths sorted bytewise, as the engine corpus job splits them.
//
//   pipeline_bench [--data DIR] [--out DIR] [--no-sample-spam] [--inbox N]
//
// DIR of --data holds easy-ham-1/ and spam-1/ (default: the fetched corpus).
// --out (default ./pipeline_run) receives Mail/ (the store), drive/ (the data
// folder with the base and the record log), registry.reg and newmail.tsv, one
// line per held-out mail: path, label, code, x, y, ms, folder it ended in.
// --inbox N fills the Inbox up to N mails after training, before the new
// mail arrives, with read mails that another program links into its cur/
// (one corpus mail under N names): delivery to decision at that Inbox size.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "engine/kz_api.h"
#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/mapi_func.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"
#include "platform/com/com.h"
#include "platform/outlook/driver.h"
#include "platform/store/fault.h"
#include "platform/store/maildir.h"
#include "platform/store/message_store.h"
#include "platform/store/profile.h"
#include "platform/win/paths.h"
#include "platform/win/thread.h"
#include "platform/win/ui_thread.h"
#include "services/common.h"
#include "services/data_paths.h"
#include "services/log_paths.h"
#include "services/reg_func.h"
#include "training/new_mail.h"
#include "training/sample_spam.h"
#include "training/training_routine.h"
#include "training/training_status.h"
#include "training/training_thread.h"

#ifndef QV_CORPUS_DATA
#define QV_CORPUS_DATA "bench/corpus/package/data"
#endif
#ifndef QV_SAMPLE_SPAM_SOURCE
#define QV_SAMPLE_SPAM_SOURCE "training/calllogText.hlq"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using com::ComPtr;
namespace fs = std::filesystem;

constexpr const char* kProfileName = "Bench";
constexpr const char* kUserFolder = "Work";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "pipeline_bench: %s\n", why.c_str());
  std::exit(1);
}

struct Options {
  std::string data = QV_CORPUS_DATA;
  std::string out = "pipeline_run";
  bool sampleSpam = true;
  std::size_t inbox = 0;
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int a = 1; a < argc; ++a) {
    const std::string flag = argv[a];
    if (flag == "--no-sample-spam") {
      o.sampleSpam = false;
    } else if ((flag == "--data" || flag == "--out") && a + 1 < argc) {
      (flag == "--data" ? o.data : o.out) = argv[++a];
    } else if (flag == "--inbox" && a + 1 < argc) {
      o.inbox = static_cast<std::size_t>(std::strtoull(argv[++a], nullptr, 10));
    } else {
      std::fprintf(stderr, "usage: pipeline_bench [--data DIR] [--out DIR] [--no-sample-spam] [--inbox N]\n");
      std::exit(flag == "-h" || flag == "--help" ? 0 : 2);
    }
  }
  return o;
}

struct Split {
  std::vector<std::string> train, heldOut;
};

// Every fifth path (the 5th, 10th, ...) is held out.
Split SplitSide(const std::vector<std::string>& paths) {
  Split s;
  for (std::size_t i = 0; i < paths.size(); ++i)
    (((i + 1) % 5 == 0) ? s.heldOut : s.train).push_back(paths[i]);
  return s;
}

// Record and error lines as the mail layer logs them; the training thread
// writes verification records from its own thread.
struct Observed {
  std::mutex mutex;
  std::vector<std::string> records, errors;
  std::size_t RecordCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return records.size();
  }
};
Observed g_observed;
std::atomic<bool> g_listing{false};
std::atomic<std::size_t> g_folderReads{0};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::string Field(const std::string& line, int index) {
  std::size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = line.find('\t', start);
    if (start == std::string::npos) return {};
    ++start;
  }
  return line.substr(start, line.find('\t', start) - start);
}

std::string FolderPath(MAPIFolder* folder) {
  BSTR path = nullptr;
  if (FAILED(folder->get_FolderPath(&path))) return {};
  std::string text = com::Utf8FromBstr(path);
  SysFreeString(path);
  return RecordFolderPath(text);
}

std::size_t Count(store::MessageStore& s, const store::EntryId& folder) {
  std::size_t n = 0;
  if (!s.CountItems(folder, &n).ok()) Fail("cannot count a folder's items");
  return n;
}

std::uintmax_t TreeBytes(const std::string& dir) {
  std::uintmax_t total = 0;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) total += it->file_size(error);
  }
  return total;
}

double Percentile(std::vector<double> sorted, double p) {
  if (sorted.empty()) return 0;
  std::sort(sorted.begin(), sorted.end());
  // Nearest rank: the smallest value with at least p of the values at or below it.
  std::size_t rank = static_cast<std::size_t>(p * sorted.size() + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, sorted.size());
  return sorted[rank - 1];
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / v.size();
}

// Where the training thread is, as the training window would see it. The
// last pass's counters stand at their totals while the base is finished, but
// also for a moment as the pass starts, before its first learn.
std::string PhaseName(const _TrainingStatusStruct& s, bool* lastPassUnderWay) {
  const int phase = s.phase.load();
  const int cycle = s.cycle.load();
  switch (phase) {
    case phLoadingNonSpam:
      return "loading non-spam";
    case phLoadingSpam:
      return "loading spam";
    case phCreatingBase:
      return "creating the base";
    case phLearning: {
      if (cycle == 5) {
        const bool done =
            s.spamDone.load() >= s.spamCount.load() && s.nonSpamDone.load() >= s.nonSpamCount.load();
        if (!done) *lastPassUnderWay = true;
        if (done && *lastPassUnderWay) return "finishing";
      }
      return "pass " + std::to_string(cycle - 1);
    }
    case phFinishFailed:
      return "finishing failed";
    case phVerifying:
      return "verifying";
    default:
      return "starting";
  }
}

// The corpus, each side split into training and held-out mails.
struct Corpus {
  Split ham, spam;
};

Corpus LoadCorpus(const Options& opt) {
  const std::vector<std::string> hamAll = corpus::ReadPathList(opt.data + "/easy-ham-1");
  const std::vector<std::string> spamAll = corpus::ReadPathList(opt.data + "/spam-1");
  if (hamAll.empty() || spamAll.empty()) Fail("no corpus in " + opt.data + " (run bench/fetch_corpus.sh)");
  return {SplitSide(hamAll), SplitSide(spamAll)};
}

// A fresh world under the output folder: store, drive and registry, and the
// record and error lines observed.
store::Profile PrepareWorld(const std::string& out) {
  std::error_code error;
  fs::create_directories(out, error);
  for (const char* part : {"Mail", "drive", "registry.reg", "contacts.vcf", "newmail.tsv"})
    fs::remove_all(out + "/" + part, error);
  setenv("QV_REGISTRY_FILE", (out + "/registry.reg").c_str(), 1);
  win::SetDriveRoot(out + "/drive");
  fs::create_directories(out + "/drive", error);
  std::FILE* book = std::fopen((out + "/contacts.vcf").c_str(), "w");
  if (book) std::fclose(book);
  store::Profile profile;
  profile.name = kProfileName;
  profile.storeDir = out + "/Mail";
  profile.addressBookPath = out + "/contacts.vcf";
  store::SetProfile(profile);
  mail::SetRecordObserver([](const std::string& line) {
    std::lock_guard<std::mutex> lock(g_observed.mutex);
    g_observed.records.push_back(line);
  });
  mail::SetErrorObserver([](const std::string& line) {
    std::lock_guard<std::mutex> lock(g_observed.mutex);
    g_observed.errors.push_back(line);
  });
  return profile;
}

// The add-in's initialisation, in its order; gives the data paths.
DataPaths InitialiseAddIn(const Options& opt, _TrainingStatusStruct* status) {
  InitLogLocks();
  g_TrainingStatus = status;
  g_Common = new TCommon;
  win::SetUiThread();
  InstallNewMailPipeline();
  g_SBaseFunc = new TSBaseFunc;  // the first session: reads the profile, registers for new mail
  if (g_MapiSessionCount != 1) Fail("the first MAPI session did not register for new mail");
  g_RegFunc = new TRegFunc(g_ProfileName.c_str());
  if (g_RegFunc->DataDirectory().empty()) Fail("no data directory");
  const DataPaths paths = MakeDataPaths(g_RegFunc->DataDirectory(), g_ProfileName);
  if (!CreateDataFolders(paths)) Fail("cannot create the data folders");
  SetLogPaths(paths.logDir);
  g_DBDir = paths.dbDir;
  const std::string programPath = g_RegFunc->ProgramPath();
  std::error_code error;
  fs::create_directories(win::HostPath(programPath), error);
  const std::string samplePath = programPath + "\\calllogText.hlq";
  if (opt.sampleSpam) {
    std::error_code copyError;
    fs::copy_file(QV_SAMPLE_SPAM_SOURCE, win::HostPath(samplePath), copyError);
    if (copyError) Fail(std::string("cannot copy the sample-spam file ") + QV_SAMPLE_SPAM_SOURCE);
  }
  g_SampleSpamPath.Set(samplePath);  // missing without samples: the run then finds none
  return paths;
}

struct BenchStore {
  std::shared_ptr<store::MessageStore> store;
  store::EntryId inbox;
  store::FolderInfo spam, user;
  std::size_t inboxCount = 0, userCount = 0, spamCount = 0;
  std::int64_t nextReceived = 1772525667000000;  // one second apart, in corpus order
};

// Training mail as already-read mail (no new-mail notices): non-spam
// alternately into the Inbox and the user folder, spam into the spam folder.
BenchStore BuildStore(const Corpus& c, const store::Profile& profile) {
  BenchStore b;
  if (!store::OpenProfileStore(&b.store).ok()) Fail("cannot open the store");
  b.inbox = b.store->StandardFolderId(store::StandardFolder::kInbox);
  store::FolderInfo inboxInfo;
  if (!b.store->GetFolder(b.inbox, &inboxInfo).ok() ||
      !b.store->CreateFolder(inboxInfo.parentId, g_RegFunc->GetSpamFolderName(), &b.spam).ok() ||
      !b.store->CreateFolder(inboxInfo.parentId, kUserFolder, &b.user).ok()) {
    Fail("cannot make the store's folders");
  }
  const auto start = Clock::now();
  double hamBytes = 0, spamBytes = 0;
  auto put = [&](const store::EntryId& folder, const std::string& path, double* bytes) {
    const std::string text = corpus::ReadFileBytes(path);
    store::DeliverOptions o;
    o.receivedMicros = b.nextReceived;
    o.seen = true;
    b.nextReceived += 1000000;
    if (!b.store->Deliver(folder, text, o, nullptr).ok()) Fail("cannot deliver " + path);
    *bytes += text.size();
  };
  for (std::size_t i = 0; i < c.ham.train.size(); ++i)
    put(i % 2 == 0 ? b.inbox : b.user.id, c.ham.train[i], &hamBytes);
  for (const std::string& path : c.spam.train) put(b.spam.id, path, &spamBytes);
  const double seconds = Seconds(Clock::now() - start);
  b.inboxCount = Count(*b.store, b.inbox);
  b.userCount = Count(*b.store, b.user.id);
  b.spamCount = Count(*b.store, b.spam.id);
  win::RunPendingUiTasks();
  std::printf(
      "store %s: %zu + %zu non-spam (Inbox, %s; %.1f MiB), %zu spam (%s; %.1f MiB), built in %.1f s\n",
      profile.storeDir.c_str(), b.inboxCount, b.userCount, kUserFolder, MiB(hamBytes), b.spamCount,
      b.spam.name.c_str(), MiB(spamBytes), seconds);
  return b;
}

// The object model offers only mail items to the training walks.
void ReportItemsThatAreNoMail(BenchStore& b) {
  for (const store::EntryId& folder : {b.inbox, b.user.id, b.spam.id}) {
    std::vector<store::ItemInfo> items;
    if (!b.store->ListItems(folder, &items).ok()) Fail("cannot list a folder");
    for (const store::ItemInfo& info : items) {
      std::shared_ptr<const store::Item> item;
      if (b.store->ReadItem(info.id, &item).ok() && item->content.kind != store::ItemKind::kMail) {
        std::printf("  not a mail item: %s \"%s\"\n", item->content.messageClass.c_str(),
                    item->content.subject.c_str());
      }
    }
  }
}

// The connection state, as the add-in fills it when it connects.
ComPtr<_Application> Connect() {
  ComPtr<_Application> app;
  if (outlook::CreateApplication(app.Put()) != S_OK) Fail("no application");
  BSTR mapi = SysAllocString(u"MAPI");
  const HRESULT nsResult = app->GetNamespace(mapi, &g_NameSpace);
  SysFreeString(mapi);
  if (FAILED(nsResult) || g_NameSpace->GetDefaultFolder(olFolderInbox, &g_Inbox) != S_OK) Fail("no Inbox");
  g_InboxPath = FolderPath(g_Inbox);
  ComPtr<IDispatch> parent;
  if (g_Inbox->get_Parent(parent.Put()) != S_OK ||
      parent->QueryInterface(IID_MAPIFolder, reinterpret_cast<void**>(&g_StoreRoot)) != S_OK) {
    Fail("no store root");
  }
  ComPtr<_Folders> folders;
  VARIANT name = com::VariantBstr(win::Utf8ToUtf16(g_RegFunc->GetSpamFolderName()));
  if (g_StoreRoot->get_Folders(folders.Put()) != S_OK || folders->Item(name, &g_SpamFolder) != S_OK) {
    Fail("no spam folder");
  }
  VariantClear(&name);
  g_SpamFolderPath = FolderPath(g_SpamFolder);
  return app;
}

// The training thread on every mail of the store, polled as the training
// window polls it; prints the seconds per phase.
void RunTraining(const BenchStore& b, _TrainingStatusStruct& status) {
  status.nonSpamToUse = status.nonSpamAvailable = static_cast<int>(b.inboxCount + b.userCount);
  status.spamToUse = status.spamAvailable = static_cast<int>(b.spamCount);
  std::atomic<BYTE> running{0}, finished{1}, deleteAttachments{0};
  _TrainingThreadParamStruct params{&running, &finished, &deleteAttachments};
  const long rssBefore = corpus::CurrentRssKiB();
  const auto start = Clock::now();
  DWORD threadId = 0;
  HANDLE thread = LaunchTrainingRun(&params, &threadId);
  if (thread == nullptr) Fail("cannot start the training thread");
  // Seconds per phase, in the order first seen, polled every 5 ms.
  std::vector<std::pair<std::string, double>> phases;
  bool lastPassUnderWay = false;
  auto last = start;
  while (!TrainingThreadEnded(params)) {
    const std::string now = PhaseName(status, &lastPassUnderWay);
    win::RunPendingUiTasks();
    usleep(5000);
    const auto t = Clock::now();
    auto it = std::find_if(phases.begin(), phases.end(), [&](const auto& p) { return p.first == now; });
    if (it == phases.end()) it = phases.insert(phases.end(), {now, 0.0});
    it->second += Seconds(t - last);
    last = t;
  }
  const auto end = Clock::now();
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  const TrainingState state = ReadTrainingState(status);
  win::RunPendingUiTasks();
  std::printf(
      "\ntraining run: %s in %.2f s (state %d); N = %d non-spam, F = %d spam per pass "
      "(%d sample spam), RSS %.1f -> %.1f MiB\n",
      state == tsCompleted ? "completed" : "NOT completed", Seconds(end - start), state,
      status.nonSpamCount.load(), status.spamCount.load(), status.sampleSpamUsed.load(), rssBefore / 1024.0,
      corpus::CurrentRssKiB() / 1024.0);
  for (const auto& [name, seconds] : phases) std::printf("  %-18s %7.2f s\n", name.c_str(), seconds);
  if (state != tsCompleted) Fail("the training run did not complete");
}

// Training mails on the wrong side of the default line y = 0.9 x - 0.02, and
// the size of the base.
void ReportVerification(const DataPaths& paths) {
  int verified[3] = {0, 0, 0}, wrong[2] = {0, 0};  // TS, TN, TF; spam, non-spam
  {
    std::lock_guard<std::mutex> lock(g_observed.mutex);
    for (const std::string& line : g_observed.records) {
      const std::string code = Field(line, 0);
      const bool lineSpam =
          0.9 * std::atof(Field(line, 2).c_str()) - 0.02 > std::atof(Field(line, 3).c_str());
      if (code == "TS") ++verified[0], wrong[0] += !lineSpam;
      if (code == "TN") ++verified[1], wrong[1] += lineSpam;
      verified[2] += code == "TF";
    }
    g_observed.records.clear();
  }
  std::printf(
      "  verification records: %d TS, %d TN, %d TF; on the wrong side of the line: %d spam, %d non-spam\n",
      verified[0], verified[1], verified[2], wrong[0], wrong[1]);
  std::uintmax_t baseBytes = 0;
  for (const char* ext : {".kzd", ".kzn", ".kzs"}) {
    std::error_code error;
    const auto size = fs::file_size(win::HostPath(paths.dbDir + "filterdb" + ext), error);
    if (!error) baseBytes += size;
  }
  std::printf("  base files %.1f MiB in %s\n", MiB(static_cast<double>(baseBytes)),
              win::HostPath(paths.dbDir).c_str());
}

struct NewMailResults {
  std::vector<double> total, pipeline, docLengths;
  std::vector<store::EntryId> stayed;  // held-out mails still in the Inbox
  int fp = 0, fn = 0, hamSeen = 0, spamSeen = 0, undecided = 0, disagree = 0, unclassified = 0;
  std::size_t arrivals = 0, followUps = 0;
  double firstMs = 0;
};

// Fills the Inbox up to `size` mails as another program would, with read
// mails linked into its cur/, and lets the store take note of them.
void FillInbox(const Corpus& c, BenchStore& b, const store::Profile& profile, std::size_t size) {
  const std::size_t have = Count(*b.store, b.inbox);
  if (size <= have) return;
  const auto start = Clock::now();
  const std::string inbox = profile.storeDir + "/Inbox";
  const std::string one = inbox + "/tmp/filler";
  const std::string text = corpus::ReadFileBytes(c.ham.train.front());
  std::int64_t received = 1700000000000000;  // older than the corpus's mail
  for (std::size_t i = have; i < size; ++i) {
    // A file system takes only so many links to one file.
    if ((i - have) % 50000 == 0) {
      ::unlink(one.c_str());
      std::FILE* f = std::fopen(one.c_str(), "wb");
      if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0) {
        Fail("cannot write " + one);
      }
    }
    const std::string name = store::maildir::NewUnique(received += 1000000) + ":2,S";
    if (::link(one.c_str(), (inbox + "/cur/" + name).c_str()) != 0) Fail("cannot link " + name);
  }
  ::unlink(one.c_str());
  // The client's first look at the folder after another program's changes.
  std::vector<store::ItemInfo> items;
  if (!b.store->ListItems(b.inbox, &items, store::ItemListing::kNoMailRead).ok()) Fail("cannot list the Inbox");
  while (win::PendingUiTaskCount() > 0) win::RunPendingUiTasks();
  b.inboxCount = Count(*b.store, b.inbox);
  std::printf("\nInbox filled to %zu mails in %.1f s (RSS %.1f MiB)\n", b.inboxCount,
              Seconds(Clock::now() - start), corpus::CurrentRssKiB() / 1024.0);
}

// Delivers each held-out mail into the Inbox, pumps the notification to its
// decision and times it; one line per mail in newmail.tsv.
NewMailResults DeliverNewMail(const Corpus& c, BenchStore& b, const std::string& out) {
  struct Arrival {
    const std::string* path;
    bool spam;
  };
  std::vector<Arrival> arrivals;
  for (const std::string& p : c.spam.heldOut) arrivals.push_back({&p, true});
  for (const std::string& p : c.ham.heldOut) arrivals.push_back({&p, false});
  std::FILE* tsv = std::fopen((out + "/newmail.tsv").c_str(), "w");
  if (!tsv) Fail("cannot write newmail.tsv");
  NewMailResults r;
  r.arrivals = arrivals.size();
  // Whole-folder reads between a delivery and its decision, counted.
  store::SetFaultHook([](std::string_view op) {
    if (op == store::maildir::kListFault && g_listing.load()) g_folderReads.fetch_add(1);
    return 0;
  });
  for (const Arrival& a : arrivals) {
    const std::string text = corpus::ReadFileBytes(*a.path);
    const std::size_t spamBefore = Count(*b.store, b.spam.id);
    const std::size_t recordsBefore = g_observed.RecordCount();
    store::DeliverOptions o;
    o.receivedMicros = b.nextReceived;
    b.nextReceived += 1000000;
    store::EntryId id;
    g_listing.store(true);
    const auto t0 = Clock::now();
    if (!b.store->Deliver(b.inbox, text, o, &id).ok()) Fail("cannot deliver " + *a.path);
    const auto t1 = Clock::now();
    const std::size_t ran = win::RunPendingUiTasks();
    const auto t2 = Clock::now();
    g_listing.store(false);
    // What the decision set off (the move's own notices) runs before the next mail.
    while (win::PendingUiTaskCount() > 0) r.followUps += win::RunPendingUiTasks();
    r.total.push_back(Ms(t2 - t0));
    r.pipeline.push_back(Ms(t2 - t1));
    if (r.total.size() == 1) r.firstMs = r.total.back();

    std::string record;
    {
      std::lock_guard<std::mutex> lock(g_observed.mutex);
      if (g_observed.records.size() == recordsBefore + 1) record = g_observed.records.back();
    }
    const bool inSpam = Count(*b.store, b.spam.id) == spamBefore + 1;
    const std::string code = Field(record, 0);
    if (record.empty() || ran != 1) ++r.undecided;
    if (!record.empty() && (code == "NS") != inSpam) ++r.disagree;
    r.unclassified += code == "NC";
    (a.spam ? r.spamSeen : r.hamSeen) += 1;
    if (a.spam && !inSpam) ++r.fn;
    if (!a.spam && inSpam) ++r.fp;
    if (!record.empty()) r.docLengths.push_back(std::atof(Field(record, 4).c_str()));
    if (!inSpam) r.stayed.push_back(id);
    std::fprintf(tsv, "%s\t%s\t%s\t%s\t%s\t%.3f\t%s\n", a.path->c_str(), a.spam ? "spam" : "non-spam",
                 code.empty() ? "-" : code.c_str(), Field(record, 2).c_str(), Field(record, 3).c_str(),
                 r.total.back(), inSpam ? "spam folder" : "Inbox");
  }
  std::fclose(tsv);
  store::SetFaultHook(nullptr);
  return r;
}

// The two halves of a classification, timed apart on the mails left in the
// Inbox: composing the document through MAPI, and the engine on it.
void TimeClassificationHalves(const std::vector<store::EntryId>& stayed, std::vector<double>* compose,
                              std::vector<double>* classify) {
  std::string storeIdHex;
  {
    BSTR storeId = nullptr;
    if (g_Inbox->get_StoreID(&storeId) == S_OK) storeIdHex = com::Utf8FromBstr(storeId);
    SysFreeString(storeId);
  }
  for (const store::EntryId& id : stayed) {
    std::string doc;
    float x = 0, y = 0;
    const auto t0 = Clock::now();
    const bool composed = g_SBaseFunc->GetDoc(doc, Hex(id), storeIdHex);
    const auto t1 = Clock::now();
    const bool classified = composed && g_SBaseFunc->ClassifyText(doc, x, y);
    const auto t2 = Clock::now();
    if (!classified) continue;
    compose->push_back(Ms(t1 - t0));
    classify->push_back(Ms(t2 - t1));
  }
}

// A mail of the user folder looked up right after a delivery into that
// folder, with read mail as the change.
std::vector<double> TimeLookUpAfterDelivery(BenchStore& b) {
  std::vector<double> times;
  std::vector<store::ItemInfo> items;
  if (!b.store->ListItems(b.user.id, &items).ok() || items.empty()) Fail("cannot list the user folder");
  store::DeliverOptions o;
  o.seen = true;
  for (int i = 0; i < 21; ++i) {
    if (!b.store->Deliver(b.user.id, "Subject: probe\r\n\r\nprobe\r\n", o, nullptr).ok()) {
      Fail("cannot deliver a probe");
    }
    store::ItemInfo info;
    const auto t0 = Clock::now();
    if (!b.store->GetItemInfo(items[i].id, &info).ok()) Fail("cannot find a mail of the user folder");
    times.push_back(Ms(Clock::now() - t0));
  }
  return times;
}

void ReportNewMail(const NewMailResults& r, BenchStore& b, const store::Profile& profile,
                   const std::string& out) {
  std::vector<double> compose, classify;
  TimeClassificationHalves(r.stayed, &compose, &classify);
  const std::vector<double> lookUp = TimeLookUpAfterDelivery(b);
  std::printf("\nnew mail: %zu held-out mails (%d non-spam, %d spam) delivered one at a time\n", r.arrivals,
              r.hamSeen, r.spamSeen);
  std::printf(
      "  delivery to decision: median %.3f ms, p99 %.3f ms, mean %.3f ms, max %.3f ms (first mail %.3f ms, "
      "opens the base)\n",
      Percentile(r.total, 0.5), Percentile(r.total, 0.99), Mean(r.total),
      *std::max_element(r.total.begin(), r.total.end()), r.firstMs);
  std::printf("  notification to decision: median %.3f ms, p99 %.3f ms, mean %.3f ms\n",
              Percentile(r.pipeline, 0.5), Percentile(r.pipeline, 0.99), Mean(r.pipeline));
  std::printf("  whole-folder reads between a delivery and its decision: %zu in all\n", g_folderReads.load());
  std::printf(
      "  of which, timed apart on %zu mails left in the Inbox: composing the document median %.3f ms, "
      "p99 %.3f ms; classifying it median %.3f ms, p99 %.3f ms; documents %.0f bytes on average\n",
      compose.size(), Percentile(compose, 0.5), Percentile(compose, 0.99), Percentile(classify, 0.5),
      Percentile(classify, 0.99), Mean(r.docLengths));
  std::printf("  a mail of a folder of %zu mails looked up right after a delivery into it: median %.3f ms\n",
              b.userCount, Percentile(lookUp, 0.5));
  std::printf("  false positives %d/%d (%.2f %%), false negatives %d/%d (%.2f %%)\n", r.fp, r.hamSeen,
              r.hamSeen ? 100.0 * r.fp / r.hamSeen : 0.0, r.fn, r.spamSeen,
              r.spamSeen ? 100.0 * r.fn / r.spamSeen : 0.0);
  std::printf(
      "  mails without one decision: %d; record and folder disagreeing: %d; \"NC\" records: %d; "
      "tasks after the decisions: %zu\n",
      r.undecided, r.disagree, r.unclassified, r.followUps);
  std::printf("  Inbox now %zu mails, spam folder %zu; store %.1f MiB on disk\n", Count(*b.store, b.inbox),
              Count(*b.store, b.spam.id), MiB(static_cast<double>(TreeBytes(profile.storeDir))));
  {
    std::lock_guard<std::mutex> lock(g_observed.mutex);
    std::printf("  error-log lines: %zu\n", g_observed.errors.size());
    for (std::size_t i = 0; i < g_observed.errors.size() && i < 5; ++i) {
      std::printf("    %s\n", g_observed.errors[i].c_str());
    }
  }
  std::printf("  peak RSS %.1f MiB; per-mail lines in %s/newmail.tsv\n", corpus::PeakRssKiB() / 1024.0,
              out.c_str());
}

// Teardown in the add-in's order.
void TearDown(ComPtr<_Application>& app, BenchStore& b) {
  delete g_RegFunc;
  g_RegFunc = nullptr;
  delete g_SBaseFunc;
  g_SBaseFunc = nullptr;
  for (MAPIFolder** f : {&g_SpamFolder, &g_StoreRoot, &g_Inbox}) {
    if (*f) (*f)->Release();
    *f = nullptr;
  }
  if (g_NameSpace) g_NameSpace->Release();
  g_NameSpace = nullptr;
  app.Reset();
  b.store.reset();
  delete g_Common;
  g_Common = nullptr;
  FreeLogLocks();
  g_TrainingStatus = nullptr;
  mail::SetRecordObserver(nullptr);
  mail::SetErrorObserver(nullptr);
  KZCloseBase();
}

}  // namespace

int main(int argc, char** argv) {
  const Options opt = ParseOptions(argc, argv);
  const std::string out = fs::absolute(opt.out).lexically_normal().string();
  const Corpus corpus = LoadCorpus(opt);
  const store::Profile profile = PrepareWorld(out);
  _TrainingStatusStruct status;
  const DataPaths paths = InitialiseAddIn(opt, &status);
  BenchStore bench = BuildStore(corpus, profile);
  ReportItemsThatAreNoMail(bench);
  ComPtr<_Application> app = Connect();
  RunTraining(bench, status);
  ReportVerification(paths);
  FillInbox(corpus, bench, profile, opt.inbox);
  const NewMailResults results = DeliverNewMail(corpus, bench, out);
  ReportNewMail(results, bench, profile, out);
  TearDown(app, bench);
  return results.undecided == 0 ? 0 : 1;
}
