// What the mail store's costs do as its folders grow: the first look at a
// folder (which makes the store's index of its names), the memory that index
// takes, moving single mails out of a big folder, and the start-up trim of a
// full spam folder through the object model, step for step as the add-in
// trims (Count, Sort by received time, Remove from the end down to the
// newest half). Each folder size gets a fresh store whose spam folder another
// program filled (one mail linked under N names).
//
//   store_bench [--out DIR] [SIZE...]     (default sizes 1000 10000 100000)

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "platform/com/com.h"
#include "platform/outlook/driver.h"
#include "platform/store/maildir.h"
#include "platform/store/message_store.h"
#include "platform/store/profile.h"
#include "platform/win/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using com::ComPtr;
namespace fs = std::filesystem;

constexpr std::size_t kMoves = 1000;
constexpr std::size_t kLinksPerFile = 50000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "store_bench: %s\n", why.c_str());
  std::exit(1);
}

const char kMail[] =
    "From: Offers <offers@example.com>\r\nTo: you@example.org\r\nSubject: Cheap pills\r\n"
    "Date: Mon, 2 Mar 2026 10:00:00 +0000\r\nContent-Type: text/plain\r\n\r\n"
    "Click here for the offer of the year.\r\n";

// A spam folder of `size` read mails, linked in as another program would.
void FillFolder(const std::string& dir, std::size_t size) {
  const std::string one = dir + "/tmp/one";
  std::int64_t received = 1700000000000000;
  for (std::size_t i = 0; i < size; ++i) {
    // A file system takes only so many links to one file.
    if (i % kLinksPerFile == 0) {
      ::unlink(one.c_str());
      std::FILE* f = std::fopen(one.c_str(), "wb");
      if (!f || std::fwrite(kMail, 1, sizeof kMail - 1, f) != sizeof kMail - 1 || std::fclose(f) != 0)
        Fail("cannot write " + one);
    }
    const std::string name = store::maildir::NewUnique(received += 1000000) + ":2,S";
    if (::link(one.c_str(), (dir + "/cur/" + name).c_str()) != 0) Fail("cannot link " + name);
  }
  ::unlink(one.c_str());
}

ComPtr<_Items> SpamItems(ComPtr<_Application>* app) {
  if (outlook::CreateApplication(app->Put()) != S_OK) Fail("no application");
  ComPtr<_NameSpace> ns;
  BSTR mapi = SysAllocString(u"MAPI");
  HRESULT hr = (*app)->GetNamespace(mapi, ns.Put());
  SysFreeString(mapi);
  ComPtr<MAPIFolder> inbox;
  if (FAILED(hr) || ns->GetDefaultFolder(olFolderInbox, inbox.Put()) != S_OK) Fail("no Inbox");
  ComPtr<IDispatch> parent;
  if (inbox->get_Parent(parent.Put()) != S_OK) Fail("no store root");
  ComPtr<MAPIFolder> root = parent.As<MAPIFolder>();
  ComPtr<_Folders> folders;
  ComPtr<MAPIFolder> spam;
  VARIANT name = com::VariantBstr(u"Spam");
  if (!root || root->get_Folders(folders.Put()) != S_OK || folders->Item(name, spam.Put()) != S_OK)
    Fail("no spam folder");
  VariantClear(&name);
  ComPtr<_Items> items;
  if (spam->get_Items(items.Put()) != S_OK) Fail("no items");
  return items;
}

void RunSize(const std::string& out, std::size_t size) {
  const std::string base = out + "/" + std::to_string(size);
  std::error_code error;
  fs::remove_all(base, error);
  store::Profile profile;
  profile.name = "Bench";
  profile.storeDir = base + "/Mail";
  profile.addressBookPath = base + "/contacts.vcf";
  store::SetProfile(profile);
  std::shared_ptr<store::MessageStore> s;
  if (!store::OpenProfileStore(&s).ok()) Fail("cannot open the store");
  store::FolderInfo spam;
  if (!s->CreateFolder(s->topFolderId(), "Spam", &spam).ok()) Fail("cannot make the spam folder");
  const store::EntryId deleted = s->StandardFolderId(store::StandardFolder::kDeletedItems);
  FillFolder(profile.storeDir + "/Spam", size);
  FillFolder(profile.storeDir + "/Inbox", size);

  // The new-mail advise of the first session at start-up, over an Inbox of
  // `size` read mails: it looks at the whole Inbox once.
  const std::size_t heapAdvise = ::mallinfo2().uordblks;
  auto t0 = Clock::now();
  std::uint32_t connection = 0;
  if (!s->AdviseNewMail([](const store::NewMailEvent&) {}, &connection).ok()) Fail("cannot advise");
  const double adviseMs = Ms(Clock::now() - t0);
  const double adviseBytes = static_cast<double>(::mallinfo2().uordblks - heapAdvise);
  s->UnadviseNewMail(connection);

  // The first look: the listing that makes the index. The heap in use
  // before and after, once the listing's own result is freed, is the index.
  const long rssBefore = corpus::CurrentRssKiB();
  const std::size_t heapBefore = ::mallinfo2().uordblks;
  t0 = Clock::now();
  std::vector<store::ItemInfo> items;
  if (!s->ListItems(spam.id, &items, store::ItemListing::kNoMailRead).ok()) Fail("cannot list");
  const double listMs = Ms(Clock::now() - t0);
  const long rssListed = corpus::CurrentRssKiB();
  std::vector<store::ItemInfo>().swap(items);
  const double indexBytes = static_cast<double>(::mallinfo2().uordblks - heapBefore);

  // Single moves out of the big folder, picked at random.
  if (!s->ListItems(spam.id, &items, store::ItemListing::kNoMailRead).ok()) Fail("cannot list");
  std::mt19937 pick(42);
  std::shuffle(items.begin(), items.end(), pick);
  t0 = Clock::now();
  for (std::size_t i = 0; i < kMoves && i < items.size(); ++i) {
    store::EntryId moved;
    if (!s->Move(items[i].id, deleted, &moved).ok()) Fail("cannot move");
  }
  const double moveUs = 1000.0 * Ms(Clock::now() - t0) / static_cast<double>(std::min(kMoves, items.size()));
  FillFolder(profile.storeDir + "/Spam", std::min(kMoves, items.size()));  // back to `size`

  // The trim, as the add-in does it at start-up.
  ComPtr<_Application> app;
  ComPtr<_Items> spamItems = SpamItems(&app);
  t0 = Clock::now();
  LONG count = 0;
  spamItems->get_Count(&count);
  BSTR received = SysAllocString(u"[Received]");
  spamItems->Sort(received, com::VariantBool(true));
  SysFreeString(received);
  const LONG keep = count / 2 + 1;
  for (LONG index = count; index > keep; --index) spamItems->Remove(index);
  const double trimMs = Ms(Clock::now() - t0);
  t0 = Clock::now();
  std::size_t tasks = 0;
  while (win::PendingUiTaskCount() > 0) tasks += win::RunPendingUiTasks();
  const double tasksMs = Ms(Clock::now() - t0);
  std::size_t left = 0;
  s->CountItems(spam.id, &left);
  std::printf(
      "%7zu mails: new-mail advise over the Inbox %6.1f ms (%4.0f bytes/mail kept); first listing %7.1f ms "
      "(RSS %+.1f MiB with its result), index %4.0f bytes/mail; move one mail %6.1f us; trim %ld -> %zu in "
      "%7.1f ms (+ %zu follow-up tasks %.1f ms)\n",
      size, adviseMs, adviseBytes / static_cast<double>(size), listMs, (rssListed - rssBefore) / 1024.0, indexBytes / static_cast<double>(size), moveUs,
      static_cast<long>(count), left, trimMs, tasks, tasksMs);
  spamItems.Reset();
  app.Reset();
  s.reset();
  fs::remove_all(base, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::string out = "store_bench_run";
  std::vector<std::size_t> sizes;
  for (int a = 1; a < argc; ++a) {
    const std::string arg = argv[a];
    if (arg == "--out" && a + 1 < argc) {
      out = argv[++a];
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      sizes.push_back(static_cast<std::size_t>(std::strtoull(arg.c_str(), nullptr, 10)));
    } else {
      std::fprintf(stderr, "usage: store_bench [--out DIR] [SIZE...]\n");
      return arg == "-h" || arg == "--help" ? 0 : 2;
    }
  }
  if (sizes.empty()) sizes = {1000, 10000, 100000};
  win::SetUiThread();
  out = fs::absolute(out).lexically_normal().string();
  for (std::size_t size : sizes) RunSize(out, size);
  return 0;
}
