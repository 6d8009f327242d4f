// Speed of the engine through its interface: learning into a training base,
// classifying with and relearning in an open base, and opening a finished
// base, each at 1 KB, 3 KB and 50 KB texts. Texts come from the SpamAssassin
// corpus when bench/fetch_corpus.sh has fetched it (or from the folder in
// $QV_CORPUS_DATA), otherwise from a fixed synthetic generator.
//
// Before the benchmarks run, one-shot figures go into the context block:
// resident memory right after KZCreateBase, the time to train the benchmark's
// base, and the time and resident memory of opening it. $QV_BENCH_BASE names
// a folder with a saved base to use instead of the one built here.
// BM_DependentLoad times a miss to memory that cannot overlap another.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/alloc_count.h"
#include "bench/corpus.h"
#include "engine/kz_api.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"
#include "platform/win/virtual_memory.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLearnDir = "C:\\Learn";  // the training bases of the learning benchmarks
constexpr const char* kBaseDir = "C:\\Base";    // the finished base the other benchmarks use
constexpr std::size_t kPoolTexts = 64;          // texts per class and size
constexpr std::size_t kBaseTexts = 200;         // texts per class the finished base learns
constexpr std::size_t kSizes[] = {1024, 3 * 1024, 50 * 1024};

struct Pool {
  std::vector<std::string> spam, ham;
};

// Texts of one size, for learning (train) and, different ones, for classifying.
struct SizedPools {
  Pool train, query;
};

std::vector<SizedPools> g_pools;  // index by SizeIndex
Pool g_baseTexts;
std::string g_source;

std::size_t SizeIndex(std::size_t size) {
  return static_cast<std::size_t>(std::find(std::begin(kSizes), std::end(kSizes), size) - std::begin(kSizes));
}

// A pseudo-mail: a header block, then lines of words. The two classes draw on
// overlapping vocabularies with different weights, so the model has something
// to separate.
std::string SyntheticMail(std::mt19937& rng, std::size_t size, bool spam) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sta", "ver", "qui", "zon", "ba",
                                           "te", "fo", "gli", "dra", "pe", "shu", "an", "el", "or", "ix"};
  static const char* const kSpamWords[] = {"FREE", "offer", "click", "here", "money", "!!!", "$$$",
                                           "limited", "http://deal.example/", "unsubscribe", "WIN", "now"};
  std::string text = "From: " + std::string(spam ? "promo" : "colleague") + std::to_string(rng() % 1000) +
                     "@example.org\nTo: user@example.net\nSubject: ";
  std::geometric_distribution<int> zipfish(spam ? 0.08 : 0.04);
  auto word = [&] {
    if (spam && rng() % 6 == 0) return std::string(kSpamWords[rng() % std::size(kSpamWords)]);
    int id = zipfish(rng);
    std::string w;
    do {
      w += kSyllables[(id + (spam ? 7 : 0)) % std::size(kSyllables)];
      id /= static_cast<int>(std::size(kSyllables));
    } while (id > 0);
    return w;
  };
  for (int i = 0; i < 5; ++i) text += word() + ' ';
  text += "\nContent-Type: text/plain\n\n";
  std::size_t column = 0;
  while (text.size() < size) {
    const std::string w = word();
    text += w;
    column += w.size() + 1;
    text += column > 70 ? '\n' : ' ';
    if (column > 70) column = 0;
  }
  text.resize(size);
  return text;
}

// Mails of one corpus group joined end to end and cut into texts of one size.
std::vector<std::string> CorpusTexts(const std::vector<std::string>& files, std::size_t& next,
                                     std::size_t count, std::size_t size) {
  std::vector<std::string> texts;
  while (texts.size() < count) {
    std::string text;
    while (text.size() < size) {
      text += corpus::ReadFileBytes(files[next++ % files.size()]);
      text += '\n';
    }
    text.resize(size);
    texts.push_back(std::move(text));
  }
  return texts;
}

void MakeTexts() {
  std::string data = QV_CORPUS_DATA;
  if (const char* env = std::getenv("QV_CORPUS_DATA")) data = env;
  std::vector<std::string> spamFiles, hamFiles;
  std::error_code error;
  if (std::filesystem::is_directory(data + "/spam-1", error) && std::filesystem::is_directory(data + "/easy-ham-1", error)) {
    for (const auto& f : corpus::ReadPathList(data + "/spam-1"))
      if (f.ends_with(".txt")) spamFiles.push_back(f);
    for (const auto& f : corpus::ReadPathList(data + "/easy-ham-1"))
      if (f.ends_with(".txt")) hamFiles.push_back(f);
  }
  const bool fromCorpus = !spamFiles.empty() && !hamFiles.empty();
  g_source = fromCorpus ? "corpus " + data : "synthetic";

  std::mt19937 rng(20261226);
  std::size_t nextSpam = 0, nextHam = 0;
  auto make = [&](bool spam, std::size_t count, std::size_t size) {
    if (fromCorpus) return CorpusTexts(spam ? spamFiles : hamFiles, spam ? nextSpam : nextHam, count, size);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i) texts.push_back(SyntheticMail(rng, size, spam));
    return texts;
  };
  g_baseTexts = {make(true, kBaseTexts, 3 * 1024), make(false, kBaseTexts, 3 * 1024)};
  for (std::size_t size : kSizes) {
    SizedPools p;
    p.train = {make(true, kPoolTexts, size), make(false, kPoolTexts, size)};
    p.query = {make(true, kPoolTexts, size), make(false, kPoolTexts, size)};
    g_pools.push_back(std::move(p));
  }
}

double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }
std::string Fixed(double v, int decimals = 1) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::uintmax_t BaseFileBytes(const char* dir) {
  std::uintmax_t total = 0;
  std::error_code error;
  for (const char* ext : {".kzd", ".kzn", ".kzs"}) {
    const auto size = std::filesystem::file_size(win::HostPath(dir) + "/filterdb" + ext, error);
    if (!error) total += size;
  }
  return total;
}

// The one-shot figures, and the finished base the benchmarks below use.
bool Prepare() {
  const long rssBefore = corpus::CurrentRssKiB();
  auto t = Clock::now();
  if (KZCreateBase(kBaseDir) != KZ_OK) return false;
  const double createMs = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  const long rssCreated = corpus::CurrentRssKiB();
  benchmark::AddCustomContext("texts", g_source);
  benchmark::AddCustomContext("KZCreateBase", Fixed(createMs, 3) + " ms, RSS " + Fixed(rssBefore / 1024.0) +
                                                  " -> " + Fixed(rssCreated / 1024.0) + " MiB");

  // A base of one's own ($QV_BENCH_BASE, a folder holding filterdb.*, such as
  // the corpus tool's DB folder) still needs a finished training first: only
  // finishing drops the capacity that KZCreateBase set and every open applies.
  const char* given = std::getenv("QV_BENCH_BASE");
  const std::size_t texts = given ? 1 : kBaseTexts;
  t = Clock::now();
  const auto order = corpus::LearningPassOrder(texts, texts);
  for (int pass = 0; pass < 4; ++pass) {
    if (KZNextPass() != KZ_OK) return false;
    for (const auto& step : order) {
      const std::string& text = (step.spam ? g_baseTexts.spam : g_baseTexts.ham)[step.index];
      KZLearnText(text.data(), static_cast<unsigned>(text.size()), step.spam);
    }
  }
  const double learnS = std::chrono::duration<double>(Clock::now() - t).count();
  t = Clock::now();
  if (KZFinishTraining() != KZ_OK) return false;
  const double finishS = std::chrono::duration<double>(Clock::now() - t).count();
  KZCloseBase();
  std::string baseText;
  if (given) {
    std::error_code error;
    for (const char* ext : {".kzd", ".kzn", ".kzs"}) {
      std::filesystem::copy_file(std::string(given) + "/filterdb" + ext, win::HostPath(kBaseDir) + "/filterdb" + ext,
                                 std::filesystem::copy_options::overwrite_existing, error);
      if (error) {
        std::fprintf(stderr, "engine_bench: cannot copy filterdb%s from %s\n", ext, given);
        return false;
      }
    }
    baseText = std::string("copied from ") + given;
  } else {
    baseText = std::to_string(kBaseTexts) + "+" + std::to_string(kBaseTexts) + " texts of 3 KB, 4 passes " +
               Fixed(learnS, 2) + " s, KZFinishTraining " + Fixed(finishS, 2) + " s";
  }
  benchmark::AddCustomContext(
      "bench base", baseText + ", files " + Fixed(MiB(static_cast<double>(BaseFileBytes(kBaseDir)))) + " MiB");

  const long rssClosed = corpus::CurrentRssKiB();
  t = Clock::now();
  if (KZOpenBase(kBaseDir) != KZ_OK) return false;
  const double openMs = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  benchmark::AddCustomContext("KZOpenBase", Fixed(openMs, 3) + " ms, RSS " + Fixed(rssClosed / 1024.0) + " -> " +
                                                Fixed(corpus::CurrentRssKiB() / 1024.0) + " MiB");
  return true;
}

void SetRates(benchmark::State& state, double bytes, long allocations) {
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["allocs/doc"] = static_cast<double>(allocations) / std::max<double>(1, state.iterations());
}

void BM_CreateBase(benchmark::State& state) {
  for (auto _ : state) {
    if (KZCreateBase(kLearnDir) != KZ_OK) state.SkipWithError("KZCreateBase failed");
  }
  state.counters["rss_MiB"] = corpus::CurrentRssKiB() / 1024.0;
}

void BM_Learn(benchmark::State& state) {
  const Pool& pool = g_pools[SizeIndex(state.range(0))].train;
  if (KZCreateBase(kLearnDir) != KZ_OK || KZNextPass() != KZ_OK) {
    state.SkipWithError("cannot create a training base");
    return;
  }
  std::size_t n = 0;
  double bytes = 0;
  const long allocations = corpus::AllocationCount();
  for (auto _ : state) {
    const bool spam = n & 1;
    const std::string& text = (spam ? pool.spam : pool.ham)[(n >> 1) % kPoolTexts];
    benchmark::DoNotOptimize(KZLearnText(text.data(), static_cast<unsigned>(text.size()), spam));
    bytes += text.size();
    ++n;
  }
  SetRates(state, bytes, corpus::AllocationCount() - allocations);
}

void BM_Classify(benchmark::State& state) {
  const Pool& pool = g_pools[SizeIndex(state.range(0))].query;
  std::size_t n = 0;
  double bytes = 0;
  float x = 0, y = 0;
  const long allocations = corpus::AllocationCount();
  for (auto _ : state) {
    const std::string& text = ((n & 1) ? pool.spam : pool.ham)[(n >> 1) % kPoolTexts];
    const KZResult r = KZClassifyText(text.data(), static_cast<unsigned>(text.size()), &x, &y);
    if (r != KZ_SPAM && r != KZ_NOT_SPAM) state.SkipWithError("KZClassifyText failed");
    benchmark::DoNotOptimize(x);
    bytes += text.size();
    ++n;
  }
  SetRates(state, bytes, corpus::AllocationCount() - allocations);
}

// One correction of a filtered mail and its undo: the text learned into the
// open base in one class, then unlearned from it, so the base stays as it was.
void BM_Relearn(benchmark::State& state) {
  const Pool& pool = g_pools[SizeIndex(state.range(0))].query;
  std::size_t n = 0;
  double bytes = 0;
  const long allocations = corpus::AllocationCount();
  for (auto _ : state) {
    const bool spam = n & 1;
    const std::string& text = (spam ? pool.spam : pool.ham)[(n >> 1) % kPoolTexts];
    const unsigned length = static_cast<unsigned>(text.size());
    if (KZLearnOpenBase(text.data(), length, !spam) != KZ_OK ||
        KZUnlearnOpenBase(text.data(), length, !spam) != KZ_OK)
      state.SkipWithError("relearning failed");
    bytes += text.size();
    ++n;
  }
  SetRates(state, bytes, corpus::AllocationCount() - allocations);
}

// Opening maps the three files; the close before each open is not timed.
void BM_Open(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    KZCloseBase();
    state.ResumeTiming();
    if (KZOpenBase(kBaseDir) != KZ_OK) state.SkipWithError("KZOpenBase failed");
  }
  state.counters["rss_MiB"] = corpus::CurrentRssKiB() / 1024.0;
  state.counters["files_MiB"] = MiB(static_cast<double>(BaseFileBytes(kBaseDir)));
}

// A yardstick for learning's loads: loads each of whose addresses is the
// value of the one before, at random over an array of the given MiB, in small
// pages (0) or large ones (1), as the store asks for them. 80 MiB is a full
// training store; the smaller arrays show where the caches end. Learning's
// own contexts are mostly in the cache, so this is the cost of its misses,
// not of every byte.
void BM_DependentLoad(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(1)) << 20;
  constexpr std::size_t kLine = 64 / sizeof(std::uint64_t);
  const DWORD large = state.range(0) ? MEM_LARGE_PAGES : 0;
  auto* words = static_cast<std::uint64_t*>(
      VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE | large, PAGE_READWRITE));
  if (!words) {
    state.SkipWithError("VirtualAlloc failed");
    return;
  }
  // One cycle through every cache line, in random order.
  std::vector<std::uint32_t> order(bytes / 64);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(1));
  for (std::size_t i = 0; i < order.size(); ++i) {
    words[order[i] * kLine] = order[(i + 1) % order.size()] * kLine;
  }
  std::uint64_t at = 0;
  for (auto _ : state) {
    for (int k = 0; k < 1000; ++k) at = words[at];
  }
  benchmark::DoNotOptimize(at);
  state.SetItemsProcessed(state.iterations() * 1000);
  state.counters["ns_per_load"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1000,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  VirtualFree(words, 0, MEM_RELEASE);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (std::size_t size : kSizes) b->Arg(static_cast<int64_t>(size));
  b->MinTime(0.5)->Unit(benchmark::kMicrosecond);
}

// The open-base benchmarks come first: KZCreateBase raises the capacity that
// every later open gives a base, which would grow the finished base's files.
BENCHMARK(BM_Open)->MinTime(0.5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Classify)->Apply(Sizes);
BENCHMARK(BM_Relearn)->Apply(Sizes);
BENCHMARK(BM_CreateBase)->MinTime(0.5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Learn)->Apply(Sizes);
BENCHMARK(BM_DependentLoad)
    ->Args({0, 80})
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({1, 16})
    ->Args({1, 32})
    ->Args({1, 80})
    ->MinTime(1.0)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  std::string root;
  if (const char* env = std::getenv("QV_BENCH_DIR")) {
    root = env;
    std::filesystem::create_directories(root);
  } else {
    char pattern[] = "/tmp/qv_engine_bench.XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("engine_bench: mkdtemp");
      return 1;
    }
    root = pattern;
  }
  win::SetDriveRoot(root);
  EngineApiInit();
  int rc = 0;
  if (!win::CreateDirectoryTree(kLearnDir) || !win::CreateDirectoryTree(kBaseDir)) {
    std::fprintf(stderr, "engine_bench: cannot create the base folders under %s\n", root.c_str());
    rc = 1;
  } else {
    MakeTexts();
    if (!Prepare()) {
      std::fprintf(stderr, "engine_bench: cannot build the benchmark base under %s\n", root.c_str());
      rc = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
    }
  }
  KZCloseBase();
  EngineApiExit();
  benchmark::Shutdown();
  if (!std::getenv("QV_BENCH_DIR")) std::filesystem::remove_all(root);
  return rc;
}
