// Trains a base from two lists of RFC 822 files the way a training run does
// (four interleaved learning passes, then finishing), then classifies a third
// list and prints one line per mail: path, class, spam score x, non-spam
// score y, TAB-separated. Timings and memory go to standard error.
//
//   corpus_tool --spam LIST --ham LIST [--classify LIST] [--base FOLDER] [--out FILE]
//   corpus_tool --classify LIST [--base FOLDER] [--out FILE]   (uses the saved base)
//   --correct-spam LIST, --correct-ham LIST: before classifying, corrects each
//   mail of the list in the open base as the user's Spam or Non Spam button
//   does for a training mail (unlearned from the other class, learned in this)
//
// A LIST is a text file with one path per line, or a folder of mail files.
// FOLDER (default ./corpus_base) plays the drive; the base files land in its
// DB/ subfolder. Each document is the raw bytes of its file.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "engine/kz_api.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kBaseDir = "C:\\DB";
constexpr int kPasses = 4;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
double MiB(double bytes) { return bytes / (1024.0 * 1024.0); }
double KiBToMiB(long kib) { return kib / 1024.0; }

struct Options {
  std::string spamList, hamList, classifyList, out;
  std::string correctSpam, correctHam;
  std::string base = "corpus_base";
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr,
               "corpus_tool: %s\n"
               "usage: corpus_tool --spam LIST --ham LIST [--classify LIST] [--base FOLDER] [--out FILE]\n"
               "       corpus_tool --classify LIST [--base FOLDER] [--out FILE]\n"
               "       either with [--correct-spam LIST] [--correct-ham LIST]\n",
               why);
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int a = 1; a < argc; ++a) {
    const std::string flag = argv[a];
    if (flag == "-h" || flag == "--help") Usage("trains and classifies mail files");
    if (a + 1 >= argc) Usage(("missing value after " + flag).c_str());
    const std::string value = argv[++a];
    if (flag == "--spam") o.spamList = value;
    else if (flag == "--ham") o.hamList = value;
    else if (flag == "--classify") o.classifyList = value;
    else if (flag == "--base") o.base = value;
    else if (flag == "--out") o.out = value;
    else if (flag == "--correct-spam") o.correctSpam = value;
    else if (flag == "--correct-ham") o.correctHam = value;
    else Usage(("unknown option " + flag).c_str());
  }
  if (o.spamList.empty() != o.hamList.empty()) Usage("--spam and --ham go together");
  if (o.spamList.empty() && o.classifyList.empty() && o.correctSpam.empty() && o.correctHam.empty()) {
    Usage("nothing to do");
  }
  return o;
}

std::uintmax_t BaseFileBytes(const std::string& hostDir) {
  std::uintmax_t total = 0;
  std::error_code error;
  for (const char* ext : {".kzd", ".kzn", ".kzs"}) {
    const auto size = std::filesystem::file_size(hostDir + "/filterdb" + ext, error);
    if (!error) total += size;
  }
  return total;
}

// Learns the two lists over four passes and finishes the base; false on an
// engine failure that ends the run. Every step reads its file afresh, as the
// training run composes each document afresh, so memory holds one at a time.
bool Train(const std::vector<std::string>& spam, const std::vector<std::string>& ham) {
  const std::vector<corpus::LearnStep> order = corpus::LearningPassOrder(spam.size(), ham.size());
  if (order.empty()) {
    std::fprintf(stderr, "corpus_tool: need at least one spam and one non-spam mail\n");
    return false;
  }
  std::size_t spamPerPass = 0;
  for (const auto& step : order) spamPerPass += step.spam;

  const long rssBefore = corpus::CurrentRssKiB();
  const auto start = Clock::now();
  if (KZCreateBase(kBaseDir) != KZ_OK) {
    std::fprintf(stderr, "corpus_tool: KZCreateBase failed\n");
    return false;
  }
  const auto created = Clock::now();
  const long rssCreated = corpus::CurrentRssKiB();
  std::fprintf(stderr, "corpus_tool: KZCreateBase %.3f ms, RSS %.1f MiB before, %.1f MiB right after\n",
               1e3 * Seconds(created - start), KiBToMiB(rssBefore), KiBToMiB(rssCreated));
  std::fprintf(stderr, "corpus_tool: training on %zu non-spam and %zu spam mails (%zu spam learned per pass)\n",
               ham.size(), spam.size(), spamPerPass);

  std::size_t failures = 0, unreadable = 0;
  double learnSeconds = 0, bytesPerPass = 0;
  for (int pass = 1; pass <= kPasses; ++pass) {
    if (KZNextPass() != KZ_OK) {
      std::fprintf(stderr, "corpus_tool: KZNextPass failed before pass %d\n", pass);
      return false;
    }
    const auto passStart = Clock::now();
    double bytes = 0;
    for (const auto& step : order) {
      const std::string& path = step.spam ? spam[step.index] : ham[step.index];
      std::string text;
      try {
        text = corpus::ReadFileBytes(path);
      } catch (const std::exception& e) {
        // The run counts a failed learn as done and goes on; so does the tool.
        if (pass == 1) std::fprintf(stderr, "corpus_tool: %s\n", e.what());
        ++unreadable;
        continue;
      }
      bytes += text.size();
      const auto t = Clock::now();
      if (KZLearnText(text.c_str(), static_cast<unsigned>(text.size()), step.spam) != KZ_OK) ++failures;
      learnSeconds += Seconds(Clock::now() - t);
    }
    bytesPerPass = bytes;
    std::fprintf(stderr, "corpus_tool: pass %d: %zu documents, %.2f MiB in %.2f s, RSS %.1f MiB\n", pass,
                 order.size(), MiB(bytes), Seconds(Clock::now() - passStart), KiBToMiB(corpus::CurrentRssKiB()));
  }
  const auto learned = Clock::now();
  const KZResult finished = KZFinishTraining();
  const auto done = Clock::now();
  if (finished != KZ_OK) {
    std::fprintf(stderr, "corpus_tool: KZFinishTraining failed (%d)\n", finished);
    return false;
  }
  std::fprintf(stderr, "corpus_tool: learning %.2f s (%.2f s inside KZLearnText, %.1f documents/s, %.2f MiB/s)\n",
               Seconds(learned - created), learnSeconds, kPasses * order.size() / learnSeconds,
               MiB(kPasses * bytesPerPass) / learnSeconds);
  std::fprintf(stderr, "corpus_tool: KZFinishTraining %.2f s, RSS %.1f MiB after\n", Seconds(done - learned),
               KiBToMiB(corpus::CurrentRssKiB()));
  std::fprintf(stderr, "corpus_tool: train time %.2f s (create, %d passes, finish); %zu failed learns, %zu unreadable\n",
               Seconds(done - start), kPasses, failures, unreadable);
  std::fprintf(stderr, "corpus_tool: base files %.1f MiB in %s\n",
               MiB(static_cast<double>(BaseFileBytes(win::HostPath(kBaseDir)))), win::HostPath(kBaseDir).c_str());
  return true;
}

// Reopens the saved base from its files, as the add-in does before it
// classifies, and reports how long that took and what it cost in memory.
bool Reopen() {
  KZCloseBase();  // also forgets the remembered folder, so the open below maps afresh
  const long rssBefore = corpus::CurrentRssKiB();
  const auto start = Clock::now();
  const KZResult opened = KZOpenBase(kBaseDir);
  const auto done = Clock::now();
  if (opened != KZ_OK) {
    std::fprintf(stderr, "corpus_tool: KZOpenBase failed: no base in %s\n", win::HostPath(kBaseDir).c_str());
    return false;
  }
  std::fprintf(stderr, "corpus_tool: KZOpenBase %.3f ms, RSS %.1f MiB before, %.1f MiB right after\n",
               1e3 * Seconds(done - start), KiBToMiB(rssBefore), KiBToMiB(corpus::CurrentRssKiB()));
  return true;
}

// The bytes of a mail file, or none (the reason on standard error).
std::optional<std::string> ReadMail(const std::string& path) {
  try {
    return corpus::ReadFileBytes(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corpus_tool: %s\n", e.what());
    return std::nullopt;
  }
}

// Moves each mail to the other class in the open base: unlearned from the
// class it leaves, learned in the one it joins. False on an unreadable file.
bool Correct(const std::vector<std::string>& paths, bool toSpam) {
  std::size_t failures = 0;
  double seconds = 0, bytes = 0;
  for (const auto& path : paths) {
    const std::optional<std::string> mail = ReadMail(path);
    if (!mail) return false;
    const std::string& text = *mail;
    const auto length = static_cast<unsigned>(text.size());
    const auto t = Clock::now();
    if (KZUnlearnOpenBase(text.c_str(), length, !toSpam) != KZ_OK) ++failures;
    if (KZLearnOpenBase(text.c_str(), length, toSpam) != KZ_OK) ++failures;
    seconds += Seconds(Clock::now() - t);
    bytes += text.size();
  }
  std::fprintf(stderr, "corpus_tool: corrected %zu mails to %s in %.3f s (%.1f mails/s, %.2f MiB/s); %zu failed calls\n",
               paths.size(), toSpam ? "spam" : "non-spam", seconds, paths.size() / seconds, MiB(bytes) / seconds,
               failures);
  return failures == 0;
}

void Classify(const std::vector<std::string>& paths, std::FILE* out) {
  std::size_t spam = 0, nonSpam = 0, failed = 0;
  double seconds = 0, bytes = 0;
  for (const auto& path : paths) {
    const std::optional<std::string> mail = ReadMail(path);
    if (!mail) {
      std::fprintf(out, "%s\tfailed\t0\t0\n", path.c_str());
      ++failed;
      continue;
    }
    const std::string& text = *mail;
    float x = 0, y = 0;
    const auto t = Clock::now();
    const KZResult r = KZClassifyText(text.c_str(), static_cast<unsigned>(text.size()), &x, &y);
    seconds += Seconds(Clock::now() - t);
    bytes += text.size();
    const char* verdict = r == KZ_SPAM ? "spam" : r == KZ_NOT_SPAM ? "non-spam" : "failed";
    if (r == KZ_SPAM) {
      ++spam;
    } else if (r == KZ_NOT_SPAM) {
      ++nonSpam;
    } else {
      ++failed;  // the scores are not written then
      x = y = 0;
    }
    std::fprintf(out, "%s\t%s\t%.9g\t%.9g\n", path.c_str(), verdict, x, y);
  }
  std::fprintf(stderr, "corpus_tool: classified %zu mails (%zu spam, %zu non-spam, %zu failed) in %.3f s: "
               "%.1f mails/s, %.2f MiB/s\n",
               paths.size(), spam, nonSpam, failed, seconds, paths.size() / seconds, MiB(bytes) / seconds);
}

int Run(const Options& o) {
  std::error_code error;
  std::filesystem::create_directories(o.base, error);
  win::SetDriveRoot(std::filesystem::absolute(o.base).string());
  if (!win::CreateDirectoryTree(kBaseDir)) {
    std::fprintf(stderr, "corpus_tool: cannot create %s\n", win::HostPath(kBaseDir).c_str());
    return 1;
  }
  if (!o.spamList.empty()) {
    const auto spam = corpus::ReadPathList(o.spamList);
    const auto ham = corpus::ReadPathList(o.hamList);
    if (!Train(spam, ham)) return 1;
  }
  if (!o.classifyList.empty() || !o.correctSpam.empty() || !o.correctHam.empty()) {
    if (!Reopen()) return 1;
    if (!o.correctSpam.empty() && !Correct(corpus::ReadPathList(o.correctSpam), true)) return 1;
    if (!o.correctHam.empty() && !Correct(corpus::ReadPathList(o.correctHam), false)) return 1;
  }
  if (!o.classifyList.empty()) {
    const auto paths = corpus::ReadPathList(o.classifyList);
    std::FILE* out = stdout;
    if (!o.out.empty() && !(out = std::fopen(o.out.c_str(), "w"))) {
      std::fprintf(stderr, "corpus_tool: cannot write %s\n", o.out.c_str());
      return 1;
    }
    Classify(paths, out);
    if (out != stdout) std::fclose(out);
  }
  KZCloseBase();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  EngineApiInit();
  int rc = 1;
  try {
    rc = Run(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corpus_tool: %s\n", e.what());
  }
  EngineApiExit();
  std::fprintf(stderr, "corpus_tool: peak RSS (ru_maxrss) %.1f MiB\n", KiBToMiB(corpus::PeakRssKiB()));
  return rc;
}
