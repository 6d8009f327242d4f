// Makes a big mail store from the public corpus: its mails replicated as
// often as needed, each copy with a fresh Message-ID, subject and date, filed
// non-spam to spam 4 to 1 over Inbox, Work, Work\Projects, Lists and Spam.
//
//   make_big_store --mails N --store DIR [--data DIR] [--seed S]
//
// --data holds the corpus groups (default: the fetched corpus); non-spam comes
// from easy-ham-1, easy-ham-2 and hard-ham-1, spam from spam-1 and spam-2.
// DIR must not exist yet. Of every five mails four are non-spam: two in
// Inbox, one in Work, and Work\Projects and Lists taking turns for the
// fourth; the fifth goes to Spam. Received times run one a minute backwards
// from 1 Dec 2026, so the newest mail comes first. Prints the counts per folder.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "host/corpus.h"
#include "platform/store/message_store.h"

#ifndef QV_CORPUS_DATA
#define QV_CORPUS_DATA "bench/corpus/package/data"
#endif

namespace {

namespace fs = std::filesystem;

// The end of a header field: its line and every folded line after it.
std::size_t FieldEnd(const std::string& head, std::size_t start) {
  std::size_t at = start;
  for (;;) {
    const std::size_t eol = head.find('\n', at);
    if (eol == std::string::npos) return head.size();
    at = eol + 1;
    if (at >= head.size() || (head[at] != ' ' && head[at] != '\t')) return at;
  }
}

// Replaces the field `name` of the header (all of its occurrences) with one
// line, or adds it at the top when there is none.
void SetField(std::string& head, const std::string& name, const std::string& value) {
  const std::string line = name + ": " + value + "\n";
  bool set = false;
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t end = FieldEnd(head, at);
    const bool match = head.size() > at + name.size() && head[at + name.size()] == ':' &&
                       std::equal(name.begin(), name.end(), head.begin() + static_cast<long>(at),
                                  [](char a, char b) { return std::tolower(a) == std::tolower(b); });
    if (match) {
      head.replace(at, end - at, set ? std::string() : line);
      if (!set) at += line.size();
      set = true;
    } else {
      at = end;
    }
  }
  if (!set) head.insert(0, line);
}

std::string FieldValue(const std::string& head, const std::string& name) {
  std::size_t at = 0;
  while (at < head.size()) {
    const std::size_t end = FieldEnd(head, at);
    if (head.size() > at + name.size() && head[at + name.size()] == ':' &&
        std::equal(name.begin(), name.end(), head.begin() + static_cast<long>(at),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      std::string value = head.substr(at + name.size() + 1, end - at - name.size() - 1);
      std::replace(value.begin(), value.end(), '\n', ' ');
      std::replace(value.begin(), value.end(), '\r', ' ');
      value.erase(0, value.find_first_not_of(" \t"));
      value.erase(value.find_last_not_of(" \t") + 1);
      return value;
    }
    at = end;
  }
  return std::string();
}

// RFC 5322 date of local milliseconds since 1970 (written as UTC).
std::string MailDate(std::int64_t ms) {
  static const char* const kDays[] = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::int64_t days = ms / 86400000;
  std::int64_t rest = ms % 86400000;
  // Civil date from days since 1970 (Howard Hinnant's algorithm).
  const std::int64_t z = days + 719468;
  const std::int64_t era = z / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2);
  char text[64];
  std::snprintf(text, sizeof text, "%s, %d %s %d %02d:%02d:%02d +0000", kDays[days % 7],
                static_cast<int>(d), kMonths[m - 1], static_cast<int>(y),
                static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                static_cast<int>(rest / 1000 % 60));
  return text;
}

// A copy of a corpus mail that no other copy resembles in its identity.
std::string Replica(const std::string& original, std::size_t n, std::int64_t receivedMs,
                    std::mt19937& random) {
  std::size_t split = original.find("\n\n");
  std::size_t bodyAt = split == std::string::npos ? original.size() : split + 1;
  if (const std::size_t crlf = original.find("\r\n\r\n"); crlf != std::string::npos && crlf < split) {
    split = crlf;
    bodyAt = crlf + 2;
  }
  std::string head = original.substr(0, bodyAt);
  // A line ending of the mbox kind ("From sender date") is no header field.
  if (head.rfind("From ", 0) == 0) head.erase(0, FieldEnd(head, 0));
  const std::string subject = FieldValue(head, "Subject");
  char id[96];
  std::snprintf(id, sizeof id, "<%zu.%08x@big-store.example>", n, static_cast<unsigned>(random()));
  SetField(head, "Message-ID", id);
  SetField(head, "Subject", (subject.empty() ? std::string("(no subject)") : subject) + " #" +
                                std::to_string(n));
  SetField(head, "Date", MailDate(receivedMs));
  return head + original.substr(bodyAt);
}

int Usage(const char* why) {
  std::fprintf(stderr, "make_big_store: %s\nusage: make_big_store --mails N --store DIR [--data DIR] [--seed S]\n", why);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t mails = 0;
  std::string storeDir, data = QV_CORPUS_DATA;
  unsigned seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage((arg + " needs a value").c_str());
    const std::string value = argv[++i];
    if (arg == "--mails") mails = std::strtoul(value.c_str(), nullptr, 10);
    else if (arg == "--store") storeDir = value;
    else if (arg == "--data") data = value;
    else if (arg == "--seed") seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else return Usage(("unknown argument " + arg).c_str());
  }
  if (mails == 0 || storeDir.empty()) return Usage("--mails and --store are needed");
  if (fs::exists(storeDir)) return Usage(("the store " + storeDir + " exists already").c_str());

  std::vector<std::string> ham, spam;
  for (const char* group : {"easy-ham-1", "easy-ham-2", "hard-ham-1"}) {
    for (std::string& p : corpus::ReadPathList(data + "/" + group)) ham.push_back(std::move(p));
  }
  for (const char* group : {"spam-1", "spam-2"}) {
    for (std::string& p : corpus::ReadPathList(data + "/" + group)) spam.push_back(std::move(p));
  }
  if (ham.empty() || spam.empty()) return Usage(("no corpus in " + data + " (bench/fetch_corpus.sh)").c_str());
  std::vector<std::string> hamBytes, spamBytes;
  for (const std::string& p : ham) hamBytes.push_back(corpus::ReadFileBytes(p));
  for (const std::string& p : spam) spamBytes.push_back(corpus::ReadFileBytes(p));

  std::shared_ptr<store::MessageStore> mailStore;
  if (store::Status s = store::MessageStore::Open(storeDir, &mailStore); !s.ok()) {
    std::fprintf(stderr, "make_big_store: cannot open %s: %s\n", storeDir.c_str(), s.message().c_str());
    return 1;
  }
  const store::EntryId inbox = mailStore->StandardFolderId(store::StandardFolder::kInbox);
  const std::vector<std::pair<std::string, store::EntryId>> folders = {
      {"Inbox", inbox},
      {"Work", host::FindFolder(*mailStore, "Work", true)},
      {"Work\\Projects", host::FindFolder(*mailStore, "Work\\Projects", true)},
      {"Lists", host::FindFolder(*mailStore, "Lists", true)},
      {"Spam", host::FindFolder(*mailStore, "Spam", true)},
  };
  // Which folder the n-th mail goes to, in a cycle of ten.
  static const int kCycle[] = {0, 1, 0, 2, 4, 0, 1, 0, 3, 4};
  std::mt19937 random(seed);
  std::map<std::string, std::size_t> counts;
  const std::int64_t newest = 1796083200000;  // 1 Dec 2026 00:00
  std::size_t hamAt = 0, spamAt = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t n = 0; n < mails; ++n) {
    const int folder = kCycle[n % 10];
    const bool isSpam = folder == 4;
    const std::string& original =
        isSpam ? spamBytes[spamAt++ % spamBytes.size()] : hamBytes[hamAt++ % hamBytes.size()];
    const std::int64_t received = newest - static_cast<std::int64_t>(n) * 60000;
    store::DeliverOptions options;
    options.receivedMicros = received * 1000;
    options.seen = true;
    const std::string bytes = Replica(original, n, received, random);
    if (store::Status s = mailStore->Deliver(folders[folder].second, bytes, options, nullptr); !s.ok()) {
      std::fprintf(stderr, "make_big_store: cannot file mail %zu: %s\n", n, s.message().c_str());
      return 1;
    }
    ++counts[folders[folder].first];
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("make_big_store: %zu mails in %s (%.1f s):", mails, storeDir.c_str(), seconds);
  for (const auto& [name, id] : folders) std::printf(" %s %zu", name.c_str(), counts[name]);
  std::printf("\n");
  return 0;
}
