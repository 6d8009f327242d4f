// What hostile mail costs the client's memory. It builds a fresh mail store,
// delivers 36 malformed mails into the Inbox one at a time as new mail, and
// lets the new-mail notice compose each mail's document through MAPI as the
// pipeline does (sender, subject, then the document: headers, body, links of
// the rich-text body). It prints the resident memory before, after each mail,
// at the peak and after the last, and the mail that cost the most.
//
//   hostile_mail_bench [--out DIR] [--copies N] [--only K]
//
// --out (default ./hostile_mail_run) receives the store; --copies (default 3)
// is how many of each of the twelve kinds are delivered; --only K (0 to 11)
// delivers that kind alone.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/corpus.h"
#include "mail/error_log.h"
#include "mail/sbase_func.h"
#include "platform/store/entry_id.h"
#include "platform/store/mail_parser.h"
#include "platform/store/message_store.h"
#include "platform/store/profile.h"
#include "platform/win/paths.h"
#include "platform/win/ui_thread.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double MiB(long kib) { return kib / 1024.0; }

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "hostile_mail_bench: %s\n", why.c_str());
  std::exit(1);
}

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

const std::string kHead =
    "Received: from relay.example.com by mx.example.net with ESMTP id H1; Mon, 7 Dec 2026 10:00:00 +0000\r\n"
    "From: Stranger <s@example.com>\r\nTo: user@example.org\r\nSubject: hostile\r\n"
    "Date: Mon, 7 Dec 2026 10:00:00 +0000\r\n";

// Parts of one multipart body, each a small text part.
std::string ManyParts(std::size_t parts, bool attachments) {
  std::string out = kHead + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
  for (std::size_t i = 0; i < parts; ++i) {
    out += "--b\r\n";
    if (attachments) {
      out += "Content-Type: application/octet-stream; name=\"file" + std::to_string(i) + std::string(200, 'x') +
             ".bin\"\r\nContent-Disposition: attachment\r\n\r\nAAAA\r\n";
    } else {
      out += "Content-Type: text/plain\r\n\r\npart " + std::to_string(i) + "\r\n";
    }
  }
  return out + "--b--\r\n";
}

std::string Nested(int depth) {
  std::string out = kHead + "MIME-Version: 1.0\r\n";
  for (int i = 0; i < depth; ++i) {
    out += "Content-Type: multipart/mixed; boundary=\"n" + std::to_string(i) + "\"\r\n\r\n--n" +
           std::to_string(i) + "\r\n";
  }
  out += "Content-Type: text/plain\r\n\r\ndeep\r\n";
  for (int i = depth - 1; i >= 0; --i) out += "--n" + std::to_string(i) + "--\r\n";
  return out;
}

struct Kind {
  const char* name;
  std::string (*make)();
};

const Kind kKinds[] = {
    {"a 10 MB line", [] { return kHead + "\r\n" + std::string(10u << 20, 'a') + "\r\n"; }},
    {"200,000 header fields", [] { return kHead + Repeat("X-Field: value\r\n", 200000) + "\r\nbody\r\n"; }},
    {"50,000 parts", [] { return ManyParts(50000, false); }},
    {"multiparts nested 5000 deep", [] { return Nested(5000); }},
    {"2 million bare line feeds", [] { return kHead + "\r\n" + std::string(2000000, '\n'); }},
    {"a 10 MB HTML line",
     [] {
       return kHead + "MIME-Version: 1.0\r\nContent-Type: text/html\r\n\r\n<html><body>" +
              Repeat("<a href=\"http://example.com/x\">link</a>", 250000) + "</body></html>\r\n";
     }},
    {"a 5 MB subject", [] { return kHead + "Subject: " + std::string(5u << 20, 's') + "\r\n\r\nbody\r\n"; }},
    {"100,000 Received headers",
     [] { return Repeat("Received: from a by b with SMTP id c; Mon, 7 Dec 2026 10:00:00 +0000\r\n", 100000) + kHead +
                 "\r\nbody\r\n"; }},
    {"20,000 attachments with long names", [] { return ManyParts(20000, true); }},
    {"a 10 MB base64 body",
     [] {
       return kHead + "MIME-Version: 1.0\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
              Repeat(std::string(76, 'Q') + "\r\n", 140000);
     }},
    {"an unclosed boundary over 8 MB",
     [] {
       return kHead + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"open\"\r\n\r\n--open\r\n"
                      "Content-Type: text/plain\r\n\r\n" +
              Repeat(std::string(79, 'o') + "\r\n", 100000);
     }},
    {"a million bare carriage returns", [] { return kHead + "\r\n" + std::string(1000000, '\r'); }},
};

struct Options {
  std::string out = "hostile_mail_run";
  int copies = 3;
  int only = -1;  // one kind alone, by its number
};

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int a = 1; a < argc; ++a) {
    const std::string flag = argv[a];
    if (flag == "--out" && a + 1 < argc) {
      o.out = argv[++a];
    } else if (flag == "--only" && a + 1 < argc) {
      o.only = std::atoi(argv[++a]);
    } else if (flag == "--copies" && a + 1 < argc) {
      o.copies = std::max(1, std::atoi(argv[++a]));
    } else {
      std::fprintf(stderr, "usage: hostile_mail_bench [--out DIR] [--copies N] [--only K]\n");
      std::exit(flag == "-h" || flag == "--help" ? 0 : 2);
    }
  }
  return o;
}

// What the pipeline reads of a new mail before it classifies it.
struct Reader {
  TSBaseFunc* base = nullptr;
  std::string storeIdHex;
  std::size_t docBytes = 0;
  int composed = 0;
  void Read(const store::NewMailEvent& event) {
    const std::string entryId = store::EntryIdToHex(event.id);
    std::string doc;
    base->GetSenderName(entryId, storeIdHex);
    base->GetSubject(entryId, storeIdHex);
    if (base->GetDoc(doc, entryId, storeIdHex)) ++composed;
    docBytes = doc.size();
  }
};

}  // namespace

int main(int argc, char** argv) {
  const Options opt = ParseOptions(argc, argv);
  std::error_code error;
  fs::remove_all(opt.out, error);
  fs::create_directories(opt.out + "/drive", error);
  win::SetDriveRoot(opt.out + "/drive");
  win::SetUiThread();
  store::Profile profile;
  profile.name = "Bench";
  profile.storeDir = opt.out + "/Mail";
  profile.addressBookPath = opt.out + "/contacts.vcf";
  if (std::FILE* book = std::fopen(profile.addressBookPath.c_str(), "w")) std::fclose(book);
  store::SetProfile(profile);
  std::size_t errorLines = 0;
  mail::SetErrorObserver([&errorLines](const std::string&) { ++errorLines; });

  std::shared_ptr<store::MessageStore> mailStore;
  if (!store::OpenProfileStore(&mailStore).ok()) Fail("cannot open the store");
  const store::EntryId inbox = mailStore->StandardFolderId(store::StandardFolder::kInbox);
  TSBaseFunc base;
  Reader reader{&base, store::EntryIdToHex(mailStore->storeId())};
  std::uint32_t connection = 0;
  if (!mailStore->AdviseNewMail([&reader](const store::NewMailEvent& e) { reader.Read(e); }, &connection).ok()) {
    Fail("cannot advise new mail");
  }

  // One ordinary mail first, so that the libraries' one-time set-up is not
  // counted against the hostile ones.
  if (!mailStore->Deliver(inbox, kHead + "\r\nan ordinary mail\r\n", {}, nullptr).ok()) Fail("cannot deliver");
  win::RunPendingUiTasks();
  const long before = corpus::CurrentRssKiB();
  std::printf("RSS before the hostile mails: %.1f MiB\n\n", MiB(before));
  std::printf("%-36s %9s %9s %9s %8s\n", "mail", "size MiB", "RSS MiB", "+MiB", "ms");

  long highest = before, costliest = 0;
  std::string costliestName;
  for (int copy = 0; copy < opt.copies; ++copy) {
    for (std::size_t k = 0; k < std::size(kKinds); ++k) {
      if (opt.only >= 0 && static_cast<std::size_t>(opt.only) != k) continue;
      const Kind& kind = kKinds[k];
      const long start = corpus::CurrentRssKiB();
      const auto t0 = Clock::now();
      double size = 0;
      {
        const std::string text = kind.make();
        size = text.size() / (1024.0 * 1024.0);
        if (!mailStore->Deliver(inbox, text, {}, nullptr).ok()) Fail(std::string("cannot deliver ") + kind.name);
      }
      if (win::RunPendingUiTasks() != 1) Fail(std::string("no new-mail notice for ") + kind.name);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      const long now = corpus::CurrentRssKiB();
      highest = std::max(highest, now);
      if (now - start > costliest) {
        costliest = now - start;
        costliestName = kind.name;
      }
      std::printf("%-36s %9.1f %9.1f %+9.1f %8.0f\n", kind.name, size, MiB(now), MiB(now - start), ms);
    }
  }
  mailStore->UnadviseNewMail(connection);
  const long after = corpus::CurrentRssKiB();
  store::ReturnFreedMemory();
  const long trimmed = corpus::CurrentRssKiB();
  std::printf("\n%d mails, %d documents composed, %zu error-log lines\n",
              opt.copies * (opt.only >= 0 ? 1 : static_cast<int>(std::size(kKinds))), reader.composed,
              errorLines);
  std::printf("RSS before %.1f MiB, highest after a mail %.1f MiB, peak %.1f MiB, after the last %.1f MiB\n",
              MiB(before), MiB(highest), MiB(corpus::PeakRssKiB()), MiB(after));
  std::printf("after the allocator gave back its free memory %.1f MiB\n", MiB(trimmed));
  std::printf("costliest single mail: %s, +%.1f MiB resident\n", costliestName.c_str(), MiB(costliest));
  return 0;
}
