// Opening a user's mail store in place: a Maildir++ store of 50,000 mails as
// Dovecot leaves it (40,000 in the root, which is the Inbox; 10,000 in ten
// dot folders, two of them nested), and the same mails in the fs layout.
// Each figure opens the store afresh (the layout is chosen from the disk),
// lists every folder and the Inbox's mails, as the client does at start-up
// and before it offers training. The file names carry their delivery times,
// as Dovecot's do, so no mail is read.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/store/message_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInboxMails = 40000;
constexpr int kFolders = 10;
constexpr int kFolderMails = 1000;

void MakeMaildir(const fs::path& dir, int mails, int first) {
  for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(dir / sub);
  const std::string text = "From: a@example.org\r\nSubject: note\r\n\r\nhello\r\n";
  for (int i = 0; i < mails; ++i) {
    std::string name = std::to_string(1700000000 + first + i) + ".M1P1.vm,S=46,W=48:2,S";
    std::ofstream(dir / "cur" / name, std::ios::binary) << text;
  }
  std::ofstream(dir / "dovecot-uidlist") << "3 V1 N1\n";
}

// The root of a store of each layout, built once per process.
const fs::path& Store(bool plusPlus) {
  static const fs::path base = fs::temp_directory_path() / "qv_store_open_bench";
  static const bool made = [] {
    fs::remove_all(base);
    MakeMaildir(base / "pp", kInboxMails, 0);
    MakeMaildir(base / "fs" / "INBOX", kInboxMails, 0);
    for (int f = 0; f < kFolders; ++f) {
      std::string name = f < 8 ? "Folder" + std::to_string(f) : "Folder0." + std::to_string(f);
      MakeMaildir(base / "pp" / ("." + name), kFolderMails, kInboxMails + f * kFolderMails);
      std::ofstream(base / "pp" / ("." + name) / "maildirfolder");
      std::string fsName = name;
      for (char& c : fsName)
        if (c == '.') c = '/';
      MakeMaildir(base / "fs" / fsName, kFolderMails, kInboxMails + f * kFolderMails);
    }
    return true;
  }();
  (void)made;
  static const fs::path pp = base / "pp", fsRoot = base / "fs";
  return plusPlus ? pp : fsRoot;
}

// Only the opening: the layout chosen and the identity read.
void OpenOnly(benchmark::State& state, bool plusPlus) {
  const std::string root = Store(plusPlus).string();
  for (auto _ : state) {
    std::shared_ptr<store::MessageStore> s;
    if (!store::MessageStore::Open(root, &s).ok()) {
      state.SkipWithError("cannot open the store");
      return;
    }
    benchmark::DoNotOptimize(s.get());
  }
}

void OpenAndList(benchmark::State& state, bool plusPlus) {
  const std::string root = Store(plusPlus).string();
  std::size_t folders = 0, inbox = 0;
  for (auto _ : state) {
    std::shared_ptr<store::MessageStore> s;
    if (!store::MessageStore::Open(root, &s).ok()) {
      state.SkipWithError("cannot open the store");
      return;
    }
    folders = 0;
    std::function<void(const store::EntryId&)> walk = [&](const store::EntryId& id) {
      std::vector<store::FolderInfo> subs;
      s->ListFolders(id, &subs);
      for (const store::FolderInfo& f : subs) {
        ++folders;
        walk(f.id);
      }
    };
    walk(s->topFolderId());
    std::vector<store::ItemInfo> items;
    s->ListItems(s->StandardFolderId(store::StandardFolder::kInbox), &items, store::ItemListing::kNoMailRead);
    inbox = items.size();
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["folders"] = static_cast<double>(folders);
  state.counters["inbox_mails"] = static_cast<double>(inbox);
}

void BM_OpenMaildirPlusPlus(benchmark::State& state) { OpenOnly(state, true); }
void BM_OpenFs(benchmark::State& state) { OpenOnly(state, false); }
void BM_OpenAndListMaildirPlusPlus(benchmark::State& state) { OpenAndList(state, true); }
void BM_OpenAndListFs(benchmark::State& state) { OpenAndList(state, false); }
BENCHMARK(BM_OpenMaildirPlusPlus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndListMaildirPlusPlus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAndListFs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
