// Helpers shared by the corpus tool and the engine benchmark: reading mail
// files and lists of them, the order in which a training run learns its two
// sides, and the process's memory figures. Plain POSIX; no engine calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace corpus {

// The raw bytes of a file. Throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// The mail files a list names. A folder is walked recursively (maildir or a
// plain folder of RFC 822 files): hidden files, maildir tmp/ folders, ".json"
// files and the maildir bookkeeping files are skipped, and the paths come back
// sorted bytewise, so a split by position is deterministic. Any other path is
// a text file with one mail path per line (empty lines are skipped).
std::vector<std::string> ReadPathList(const std::string& listOrFolder);

// One step of a learning pass that learns something.
struct LearnStep {
  bool spam;
  std::size_t index;  // into the spam or the non-spam list
};

// The steps of one learning pass over spamCount spam and nonSpamCount
// non-spam texts, with no sample spam to top the spam side up: non-spam
// first, then spam interleaved so that the non-spam-to-spam step ratio stays
// at N / F, F being the spam texts learned per pass (only the first
// min(S, N) spam texts are ever learned). Every pass uses the same order.
std::vector<LearnStep> LearningPassOrder(std::size_t spamCount, std::size_t nonSpamCount);

// Resident memory now (from /proc/self/statm) and the peak so far
// (getrusage ru_maxrss), in KiB.
long CurrentRssKiB();
long PeakRssKiB();

}  // namespace corpus
