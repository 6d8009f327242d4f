#include "bench/corpus.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corpus {

namespace fs = std::filesystem;

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("cannot size " + path);
  in.seekg(0, std::ios::beg);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0 && !in.read(bytes.data(), size)) throw std::runtime_error("cannot read " + path);
  return bytes;
}

namespace {

bool IsMailFile(const fs::path& path) {
  const std::string name = path.filename().string();
  if (name.empty() || name[0] == '.') return false;
  if (path.extension() == ".json") return false;
  // Maildir and mail-server bookkeeping, not mail.
  if (name == "maildirfolder" || name.rfind("dovecot", 0) == 0 || name.rfind("courier", 0) == 0)
    return false;
  return true;
}

std::vector<std::string> WalkFolder(const fs::path& root) {
  std::vector<std::string> paths;
  auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
  for (auto end = fs::recursive_directory_iterator(); it != end; ++it) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    if (it->is_directory()) {
      // Maildir's tmp/ holds mails still being delivered; hidden folders are not mail.
      if (name == "tmp" || (!name.empty() && name[0] == '.')) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && IsMailFile(path)) paths.push_back(path.string());
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace

std::vector<std::string> ReadPathList(const std::string& listOrFolder) {
  std::error_code error;
  if (fs::is_directory(listOrFolder, error)) return WalkFolder(listOrFolder);
  std::ifstream in(listOrFolder);
  if (!in) throw std::runtime_error("cannot open list " + listOrFolder);
  std::vector<std::string> paths;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(line);
  }
  return paths;
}

std::vector<LearnStep> LearningPassOrder(std::size_t spamCount, std::size_t nonSpamCount) {
  std::vector<LearnStep> steps;
  const std::size_t S = spamCount, N = nonSpamCount;
  const std::size_t F = std::min(S, N);
  if (F == 0) return steps;
  // The run keeps these as 32-bit floats and compares in double precision.
  const float ratio = static_cast<float>(N) / static_cast<float>(F);
  const float spamFactor = static_cast<float>(S) / static_cast<float>(F);
  const float nonSpamFactor = 1.0f;
  std::size_t i = 0, j = 0, k = 1, K = 1;
  do {
    if (static_cast<double>(K) / static_cast<double>(k) > static_cast<double>(ratio)) {
      if (static_cast<double>(k) > static_cast<double>(i) * spamFactor && i < F) {
        if (k <= S) steps.push_back({true, i});
        ++i;
      }
      ++k;
    } else {
      if (static_cast<double>(K) > static_cast<double>(j) * nonSpamFactor && j < N) {
        steps.push_back({false, j});
        ++j;
      }
      ++K;
    }
  } while (i < F || j < N);
  return steps;
}

long CurrentRssKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long PeakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

}  // namespace corpus
