// The mail client and the add-in on a user's maildir in place, beside a real
// IMAP server that owns the same maildir: a private Dovecot delivers the mail
// (dovecot-lda), an IMAP client reads and flags it while the add-in trains
// (deleting attachments from spam) and files new mail, and afterwards IMAP
// must still see every mail once, where it belongs, readable, with its flags,
// and Dovecot must have found nothing to complain about. Once per layout:
// Dovecot's own default (Maildir++) and LAYOUT=fs with the Inbox in a folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/corpus.h"
#include "host/installation.h"
#include "host/mail_client.h"
#include "host/scripted_run.h"
#include "interop/dovecot_support.h"
#include "platform/com/com.h"
#include "platform/office/explorer_bars.h"
#include "platform/outlook/driver.h"
#include "platform/store/profile.h"
#include "platform/vcl/dispatcher.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scripted_user.h"
#include "platform/win/paths.h"
#include "platform/win/registry.h"
#include "platform/win/ui_thread.h"

namespace fs = std::filesystem;

namespace interop {
namespace {

struct Layout {
  const char* name;
  const char* mailLocation;  // Dovecot's mail_location, the maildir at ~/Maildir
};

void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

const Layout kLayouts[] = {
    {"MaildirPlusPlus", "maildir:~/Maildir"},
    {"Fs", "maildir:~/Maildir:LAYOUT=fs:INBOX=~/Maildir/Inbox"},
};

// The folders the user has; the add-in may use no other.
const std::vector<std::string> kFolders = {"INBOX", "Spam", "Work", "Work/Projects"};

struct Mail {
  std::string id;      // the Message-ID, "<...>"
  std::string folder;  // where it was delivered
  bool spam = false;
  bool arrivesLater = false;  // delivered after training
  bool whileClosed = false;   // of those, delivered while the client is not running
  std::string subject;
  std::string bytes;
};

const char* const kHamWords[] = {"meeting", "agenda", "project", "review", "schedule", "report",
                                 "budget",  "team",   "minutes", "draft",  "release",  "quarter"};
const char* const kSpamWords[] = {"winner",  "prize", "casino", "pills",  "discount", "cheap",
                                  "lottery", "offer", "bonus",  "credit", "jackpot",  "cash"};

std::string Words(std::mt19937& random, const char* const* words, int count) {
  std::uniform_int_distribution<int> pick(0, 11);
  std::string text;
  for (int i = 0; i < count; ++i)
    text += std::string(words[pick(random)]) + (i % 12 == 11 ? "\n" : " ");
  return text;
}

// A base64 attachment of a few kilobytes, in lines of 76.
std::string Attachment(std::mt19937& random) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::uniform_int_distribution<int> pick(0, 63);
  std::string text;
  for (int line = 0; line < 40; ++line) {
    for (int i = 0; i < 76; ++i) text += kAlphabet[pick(random)];
    text += "\n";
  }
  return text;
}

std::string MakeMail(std::mt19937& random, const Mail& m, int n) {
  const char* const* words = m.spam ? kSpamWords : kHamWords;
  std::string head = "From: " +
                     (m.spam ? "Promotions <deals" + std::to_string(n) + "@offers.example.com>"
                             : "Colleague " + std::to_string(n % 7) + " <c" +
                                   std::to_string(n % 7) + "@work.example.org>") +
                     "\nTo: user@example.org\nSubject: " + m.subject +
                     "\nDate: Mon, 7 Dec 2026 09:" + std::to_string(10 + n % 50) +
                     ":00 +0000\nMessage-ID: " + m.id + "\nMIME-Version: 1.0\n";
  if (!m.spam) return head + "Content-Type: text/plain\n\n" + Words(random, words, 60);
  return head +
         "Content-Type: multipart/mixed; boundary=\"part\"\n\n"
         "--part\nContent-Type: text/plain\n\n" +
         Words(random, words, 60) +
         "\n--part\nContent-Type: application/octet-stream; name=\"offer.bin\"\n"
         "Content-Disposition: attachment; filename=\"offer.bin\"\n"
         "Content-Transfer-Encoding: base64\n\n" +
         Attachment(random) + "--part--\n";
}

// A few hundred mails: non-spam in the Inbox and two folders of the user's,
// spam with attachments in Spam, and both kinds arriving later, while the
// client runs and while it is closed.
std::vector<Mail> MakeMails() {
  struct Batch {
    const char* prefix;
    const char* folder;
    bool spam, later, closed;
    int count;
  };
  const Batch batches[] = {
      {"h", "INBOX", false, false, false, 150},        {"w", "Work", false, false, false, 40},
      {"p", "Work/Projects", false, false, false, 30}, {"s", "Spam", true, false, false, 100},
      {"nh", "INBOX", false, true, false, 40},         {"ns", "INBOX", true, true, false, 40},
      {"ch", "INBOX", false, true, true, 3},           {"cs", "INBOX", true, true, true, 3},
  };
  std::mt19937 random(21);
  std::vector<Mail> mails;
  int n = 0;
  for (const Batch& b : batches) {
    for (int i = 0; i < b.count; ++i, ++n) {
      Mail m;
      m.id = std::string("<").append(b.prefix).append(std::to_string(i)).append("@interop.example>");
      m.folder = b.folder;
      m.spam = b.spam;
      m.arrivesLater = b.later;
      m.whileClosed = b.closed;
      m.subject = Words(random, b.spam ? kSpamWords : kHamWords, 2) + std::to_string(n);
      m.bytes = MakeMail(random, m, n);
      mails.push_back(std::move(m));
    }
  }
  // Later mail arrives non-spam and spam mixed.
  std::stable_partition(mails.begin(), mails.end(), [](const Mail& m) { return !m.arrivesLater; });
  std::shuffle(
      std::find_if(mails.begin(), mails.end(), [](const Mail& m) { return m.arrivesLater; }),
      mails.end(), random);
  return mails;
}

// Every folder under root, by its path below it.
std::set<std::string> FoldersOnDisk(const std::string& root) {
  std::set<std::string> found;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory()) found.insert(fs::relative(it->path(), root).string());
  }
  return found;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The number after key in an IMAP response ("UID ", "RFC822.SIZE "); -1 when none.
long NumberAfter(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, 10);
}

bool HasFlag(const std::string& flags, const std::string& flag) {
  std::istringstream words(flags);
  for (std::string w; words >> w;) {
    if (w == flag) return true;
  }
  return false;
}

// Pumps the client's events until done, or until the time is up.
bool PumpFor(const std::function<bool()>& done, long seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    vcl::PumpUntil(done, 100);
    host::RunUiTasks();
  }
  return true;
}

bool Enabled(CommandBarControl* control) {
  VARIANT_BOOL on = VARIANT_FALSE;
  return control && SUCCEEDED(control->get_Enabled(&on)) && on != VARIANT_FALSE;
}

void PressWhenEnabled(vcl::ScriptedUser& user, vcl::TForm& form, const char* name) {
  vcl::TControl* button = form.FindChildControl(name);
  ASSERT_NE(button, nullptr) << "no " << name << " on " << form.Name;
  ASSERT_TRUE(PumpFor([&] { return button->Enabled && button->Showing(); }, 60))
      << name << " on " << form.Name << " never became available";
  user.Click(button);
}

class DovecotInteropTest : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    std::string missing;
    if (!DovecotInstance::Installed(&missing)) {
      // CI installs it (scripts/setup.sh): there the test must run.
      const char* ci = std::getenv("CI");
      if (ci && *ci) FAIL() << "Dovecot is not installed (" << missing << ")";
      GTEST_SKIP() << "Dovecot is not installed (" << missing
                   << "); scripts/setup.sh installs dovecot-imapd";
    }
    std::string error;
    ASSERT_TRUE(BecomeMailUser(&user_, &error)) << error;
    std::string tmpl = (fs::temp_directory_path() / "qv_dovecot_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    const std::string runtime = dir_ + "/xdg";
    ::mkdir(runtime.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ASSERT_TRUE(dovecot_.Start(dir_, user_, GetParam().mailLocation, &error)) << error;
    std::printf("dovecot %s: %s, IMAP on 127.0.0.1:%d, mail as %s\n", GetParam().name,
                GetParam().mailLocation, dovecot_.port(), user_.name.c_str());
  }

  void TearDown() override {
    dovecot_.Stop();
    if (dir_.empty()) return;
    if (HasFailure() || std::getenv("QV_KEEP_INTEROP")) {
      std::printf("left for a look: %s (Dovecot's log: %s)\n", dir_.c_str(),
                  dovecot_.logPath().c_str());
      return;
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void Connect(ImapClient* imap) {
    std::string error;
    ASSERT_TRUE(imap->Connect(dovecot_.port(), &error)) << error;
    ASSERT_TRUE(imap->Login(&error)) << error;
  }

  static bool Select(ImapClient& imap, const std::string& folder, std::string* error) {
    ImapClient::Reply reply;
    if (!imap.Command("SELECT \"" + folder + "\"", &reply, error)) return false;
    if (reply.status != "OK") {
      *error = "SELECT " + folder + ": " + reply.line;
      return false;
    }
    return true;
  }

  // The mails of the selected folder as IMAP sees them; false when IMAP failed.
  static bool FetchHeaders(ImapClient& imap, std::vector<FetchedMail>* mails, std::string* error) {
    ImapClient::Reply reply;
    if (!imap.Command("UID FETCH 1:* (UID FLAGS BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)])", &reply,
                      error)) {
      return false;
    }
    if (reply.status != "OK") {
      *error = "FETCH: " + reply.line;
      return false;
    }
    *mails = ParseHeaderFetch(reply);
    return true;
  }

  // The user flags some of the mail before the client starts: every fourth
  // one of each folder \Flagged, every third \Seen.
  void FlagSome(ImapClient& imap) {
    for (const std::string& folder : kFolders) {
      std::vector<FetchedMail> mails;
      std::string error;
      ASSERT_TRUE(Select(imap, folder, &error) && FetchHeaders(imap, &mails, &error)) << error;
      std::string flagged, seen;
      for (std::size_t i = 0; i < mails.size(); ++i) {
        const std::string uid = std::to_string(mails[i].uid);
        if (i % 4 == 0) {
          flagged += (flagged.empty() ? "" : ",") + uid;
          expectedFlags_[mails[i].messageId].insert("\\Flagged");
        }
        if (i % 3 == 0) {
          seen += (seen.empty() ? "" : ",") + uid;
          expectedFlags_[mails[i].messageId].insert("\\Seen");
        }
      }
      ImapClient::Reply reply;
      for (const auto& [uids, flag] :
           {std::pair{flagged, "\\Flagged"}, std::pair{seen, "\\Seen"}}) {
        if (uids.empty()) continue;
        ASSERT_TRUE(
            imap.Command("UID STORE " + uids + " +FLAGS.SILENT (" + flag + ")", &reply, &error))
            << error;
        ASSERT_EQ(reply.status, "OK") << reply.line;
      }
    }
  }

  // The client loads the add-in, which offers training; the user keeps the
  // first settings, ticks "Delete attachments from Spam email" and starts.
  void Train(host::MailClient& client) {
    vcl::ScriptedUser user;
    user.OnModal("frmRetrain", [&](vcl::TForm& form) { PressWhenEnabled(user, form, "btnNext"); });
    user.OnModal("frmSettings2", [&](vcl::TForm& form) { PressWhenEnabled(user, form, "btnOK"); });
    user.OnModal(host::kPreTrainingCaption, [&](vcl::TForm& form) {
      auto* box = dynamic_cast<vcl::TCheckBox*>(form.FindChildControl("chkDelAttachment"));
      ASSERT_NE(box, nullptr) << "no chkDelAttachment on " << form.Name;
      user.Tick(box, true);
      PressWhenEnabled(user, form, "btnYes");
    });
    std::string error;
    ASSERT_TRUE(client.LoadAddin(host::kAddinProgId, &error)) << error;
    for (const std::string& p : user.Problems()) ADD_FAILURE() << "start-up: " << p;
    ASSERT_EQ(user.PendingSteps(), 0u) << "training was not offered and started";
    std::vector<com::ComPtr<CommandBarControl>> toolbar =
        client.AddinControls(office::kStandardBarName);
    ASSERT_FALSE(toolbar.empty()) << "the add-in made no toolbar buttons";
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpFor([&] { return Enabled(toolbar[0].Get()); }, 180))
        << "training did not end with the filter enabled";
    std::printf("training: %.1f s\n", SecondsSince(start));
  }

  // New mail arrives through dovecot-lda while an IMAP client keeps the
  // Inbox selected and waits for news (IDLE, when Dovecot moves new mail
  // from new/ to cur/ at once), reads each new non-spam mail and flags it,
  // as a user's other mail program would; the client files what arrives.
  void DeliverWhileReading(const std::vector<Mail>& mails) {
    std::set<std::string> hamIds;
    for (const Mail& m : mails) {
      if (m.arrivesLater && !m.spam) hamIds.insert(m.id);
    }
    std::atomic<bool> delivering{true}, reading{true};
    std::vector<std::string> deliveryErrors, readErrors;
    std::map<std::string, std::set<std::string>> flagsSet;
    std::thread deliverer([&] {
      for (const Mail& m : mails) {
        if (!m.arrivesLater || m.whileClosed) continue;
        std::string error;
        if (!dovecot_.Deliver(m.bytes, "INBOX", &error)) deliveryErrors.push_back(error);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
      }
      delivering = false;
    });
    std::thread reader([&] {
      ImapClient imap;
      std::string error;
      if (!imap.Connect(dovecot_.port(), &error) || !imap.Login(&error) ||
          !Select(imap, "INBOX", &error)) {
        readErrors.push_back(error);
        reading = false;
        return;
      }
      for (bool last = false; !last;) {
        last = !delivering;
        std::vector<FetchedMail> inbox;
        ImapClient::Reply reply;
        if (!imap.Idle(500, &reply, &error) || !FetchHeaders(imap, &inbox, &error)) {
          readErrors.push_back(error);
          break;
        }
        for (const FetchedMail& m : inbox) {
          if (!hamIds.count(m.messageId) || flagsSet.count(m.messageId)) continue;
          // Reading it marks it \Seen; then the user flags it.
          if (!imap.Command("UID FETCH " + std::to_string(m.uid) + " BODY[]", &reply, &error) ||
              !imap.Command("UID STORE " + std::to_string(m.uid) + " +FLAGS.SILENT (\\Flagged)",
                            &reply, &error)) {
            readErrors.push_back(error);
            break;
          }
          flagsSet[m.messageId] = {"\\Seen", "\\Flagged"};
        }
        if (!imap.connected()) break;
      }
      reading = false;
    });
    // The client is busy now and then, as a real one is (a long redraw, a
    // big folder opened): its thread runs no events for a moment.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((delivering || reading) && std::chrono::steady_clock::now() < deadline) {
      vcl::PumpUntil([] { return false; }, 150);
      host::RunUiTasks();
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    // The last arrivals get their time to be filed.
    PumpFor([] { return false; }, 5);
    deliverer.join();
    reader.join();
    for (const std::string& e : deliveryErrors) ADD_FAILURE() << e;
    for (const std::string& e : readErrors)
      ADD_FAILURE() << "IMAP client while mail arrived: " << e;
    for (auto& [id, flags] : flagsSet) expectedFlags_[id].insert(flags.begin(), flags.end());
    deliveredLater_ = true;
  }

  // The user disagrees with the filter on three new mails it filed as spam:
  // selects them in Spam and presses Non Spam, which moves them back to the
  // Inbox they came from (and where the IMAP client had seen them).
  void Correct(host::MailClient& client, const std::vector<Mail>& mails) {
    std::map<std::string, std::string> idOfSubject;
    for (const Mail& m : mails) {
      if (m.arrivesLater && m.spam) idOfSubject[m.subject] = m.id;
    }
    ASSERT_TRUE(client.ShowFolder("Spam"));
    com::ComPtr<MAPIFolder> folder = client.Folder("Spam");
    ASSERT_TRUE(folder);
    com::ComPtr<_Items> items;
    ASSERT_TRUE(SUCCEEDED(folder->get_Items(items.Put())) && items);
    LONG count = 0;
    ASSERT_TRUE(SUCCEEDED(items->get_Count(&count)));
    std::vector<com::ComPtr<IDispatch>> held;
    std::vector<IDispatch*> selection;
    for (LONG i = 1; i <= count; ++i) {
      com::ComPtr<IDispatch> item;
      if (FAILED(items->Item(com::VariantI4(i), item.Put())) || !item) continue;
      com::ComPtr<OutlookItem> mail = item.As<OutlookItem>();
      BSTR subject = nullptr;
      if (!mail || FAILED(mail->get_Subject(&subject))) continue;
      const std::string text = com::Utf8FromBstr(subject);
      SysFreeString(subject);
      auto it = idOfSubject.find(text);
      if (it == idOfSubject.end() || corrected_.size() == 3) continue;
      corrected_.insert(it->second);
      selection.push_back(item.Get());
      held.push_back(item);
    }
    ASSERT_EQ(selection.size(), 3u) << "new spam to call Non Spam, in Spam";
    ASSERT_TRUE(SUCCEEDED(outlook::SelectItems(client.explorer(), selection)));
    std::vector<com::ComPtr<CommandBarControl>> toolbar =
        client.AddinControls(office::kStandardBarName);
    ASSERT_GT(toolbar.size(), 1u);
    vcl::ScriptedUser user;
    user.AnswerBox(IDOK);
    ASSERT_TRUE(client.Click(toolbar[1].Get())) << "Non Spam could not be pressed";
    PumpFor([] { return false; }, 2);
    for (const std::string& p : user.Problems()) ADD_FAILURE() << "Non Spam: " << p;
    for (const win::MessageBoxRequest& box : user.Boxes()) {
      std::printf("Non Spam: box \"%s\": %s\n", box.caption.c_str(), box.text.c_str());
    }
  }

  // The user's folders and mail, as Dovecot delivers it, and some flagged.
  void DeliverTheUsersMail(const std::vector<Mail>& mails) {
    for (const std::string& folder : kFolders) {
      if (folder == "INBOX") continue;
      const ProgramResult r =
          dovecot_.Doveadm({"mailbox", "create", "-s", "-u", DovecotInstance::kUser, folder});
      ASSERT_EQ(r.status, 0) << r.output;
    }
    std::string error;
    for (const Mail& m : mails) {
      if (m.arrivesLater) continue;
      ASSERT_TRUE(dovecot_.Deliver(m.bytes, m.folder, &error)) << error;
    }
    ImapClient imap;
    ASSERT_NO_FATAL_FAILURE(Connect(&imap));
    ASSERT_NO_FATAL_FAILURE(FlagSome(imap));
  }

  // The client on the same maildir, in place, on a machine of its own:
  // training, new mail, the user's corrections. Where it cannot train, what
  // it left in the maildir is still checked.
  void RunTheClient(const std::vector<Mail>& mails) {
    maildir_ = dovecot_.home() + "/Maildir";
    vcl::TApplication::Ensure();
    win::SetUiThread();
    win::SetRegistryFile(dir_ + "/registry.reg");
    win::SetDriveRoot(dir_ + "/drive_c");
    win::LoadRegistryText(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Volatile Environment]\n"
        "\"APPDATA\"=\"C:\\\\Users\\\\user\\\\AppData\\\\Roaming\"\n");
    store::Profile profile;
    profile.name = std::string("Interop") + GetParam().name;
    profile.storeDir = maildir_;
    store::SetProfile(profile);
    std::string error;
    ASSERT_TRUE(host::Install(host::DefaultInstallSources(), nullptr, &error)) << error;
    foldersBefore_ = FoldersOnDisk(maildir_);
    std::unique_ptr<host::MailClient> client = host::MailClient::Open(&error);
    ASSERT_TRUE(client) << error;
    const std::size_t ham = host::CountNonSpamMail(client->store(), "Spam");
    EXPECT_EQ(ham, 220u) << "the client finds " << ham
                         << " non-spam mails outside Spam where Dovecot delivered 220";
    if (ham >= 100) {
      Train(*client);
      if (!HasFatalFailure()) DeliverWhileReading(mails);
      if (!HasFatalFailure()) Correct(*client, mails);
    }
    client->Shutdown();
    client.reset();
    if (deliveredLater_ && !HasFatalFailure()) StartAgainAfterMailArrived(mails);
  }

  // Mail that arrives while the client is closed lies in the Inbox's new/
  // when it starts again, with the trained base; it is filed then.
  void StartAgainAfterMailArrived(const std::vector<Mail>& mails) {
    std::string error;
    for (const Mail& m : mails) {
      if (!m.whileClosed) continue;
      ASSERT_TRUE(dovecot_.Deliver(m.bytes, "INBOX", &error)) << error;
    }
    deliveredWhileClosed_ = true;
    std::unique_ptr<host::MailClient> client = host::MailClient::Open(&error);
    ASSERT_TRUE(client) << error;
    vcl::ScriptedUser user;
    ASSERT_TRUE(client->LoadAddin(host::kAddinProgId, &error)) << error;
    PumpFor([] { return false; }, 3);
    for (const std::string& p : user.Problems()) ADD_FAILURE() << "second start: " << p;
    client->Shutdown();
  }

  // The client made no folder, on disk or for IMAP, but those it files
  // mail in; *listed gets what IMAP lists.
  void CheckTheFolders(std::vector<std::string>* listed) {
    std::string made;
    for (const std::string& folder : FoldersOnDisk(maildir_)) {
      const std::string parent = fs::path(folder).parent_path().string();
      if (!foldersBefore_.count(folder) && (parent.empty() || foldersBefore_.count(parent))) {
        made += " \"" + folder + "\"";
      }
    }
    EXPECT_EQ(made, "") << "folders the client made in " << maildir_;
    ImapClient imap;
    ASSERT_NO_FATAL_FAILURE(Connect(&imap));
    ImapClient::Reply reply;
    std::string error;
    ASSERT_TRUE(imap.Command("LIST \"\" \"*\"", &reply, &error)) << error;
    *listed = ParseList(reply);
    std::sort(listed->begin(), listed->end());
    std::vector<std::string> folders = kFolders;
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(*listed, folders) << "folders the user did not have";
  }

  // Over IMAP: every mail once, where it belongs, with the flags the user
  // set, and readable whole at the size the server gives for it; the
  // filter took attachments off spam it trained on.
  void CheckEveryMail(const std::vector<Mail>& mails, const std::vector<std::string>& folders) {
    struct Place {
      std::string folder, flags;
    };
    std::map<std::string, std::vector<Place>> found;
    std::set<std::string> trainedSpam;
    for (const Mail& m : mails) {
      if (m.spam && !m.arrivesLater) trainedSpam.insert(m.id);
    }
    std::size_t seen = 0, whole = 0, stripped = 0;
    bool spamReadWhole = false;
    ImapClient imap;
    for (const std::string& folder : folders) {
      if (!imap.connected()) {
        ASSERT_NO_FATAL_FAILURE(Connect(&imap));
      }
      std::vector<FetchedMail> headers;
      ImapClient::Reply reply;
      std::string error;
      if (!Select(imap, folder, &error) || !FetchHeaders(imap, &headers, &error)) {
        ADD_FAILURE() << error;
        continue;
      }
      std::map<long, std::string> idOfUid;
      for (const FetchedMail& m : headers) {
        found[m.messageId].push_back({folder, m.flags});
        idOfUid[m.uid] = m.messageId;
      }
      seen += headers.size();
      if (!imap.Command("UID FETCH 1:* (RFC822.SIZE BODY.PEEK[])", &reply, &error)) {
        ADD_FAILURE() << "reading every mail of " << folder << ": " << error;
        continue;
      }
      EXPECT_EQ(reply.status, "OK") << folder << ": " << reply.line;
      std::size_t read = 0;
      for (const ImapClient::Untagged& u : reply.untagged) {
        if (u.text.find(" FETCH (") == std::string::npos) continue;
        if (u.literals.size() != 1 ||
            static_cast<long>(u.literals[0].size()) != NumberAfter(u.text, "RFC822.SIZE ")) {
          continue;
        }
        ++read;
        if (trainedSpam.count(idOfUid[NumberAfter(u.text, "UID ")]) &&
            u.literals[0].find("filename=\"offer.bin\"") == std::string::npos) {
          ++stripped;
        }
      }
      EXPECT_EQ(read, headers.size()) << "mails of " << folder << " read whole at their size";
      if (folder == "Spam") spamReadWhole = read == headers.size();
      whole += read;
    }
    std::printf(
        "IMAP: %zu mails in %zu folders, %zu read whole; %zu of %zu spam mails trained on "
        "lost their attachment\n",
        seen, folders.size(), whole, stripped, trainedSpam.size());
    if (deliveredLater_ && spamReadWhole) {
      EXPECT_GT(stripped, 0u) << "no attachment was deleted from spam";
    }

    std::size_t expected = 0, placed = 0;
    for (const Mail& m : mails) {
      if (m.whileClosed ? !deliveredWhileClosed_ : m.arrivesLater && !deliveredLater_) continue;
      ++expected;
      auto it = found.find(m.id);
      const std::size_t copies = it == found.end() ? 0 : it->second.size();
      EXPECT_EQ(copies, 1u) << m.id << " (" << (m.spam ? "spam" : "non-spam") << " delivered to "
                            << m.folder << ")";
      if (copies != 1) continue;
      const Place& p = it->second.front();
      const std::string want = m.spam && !corrected_.count(m.id) ? "Spam" : m.folder;
      EXPECT_EQ(p.folder, want) << m.id
                                << (m.whileClosed    ? ", arrived while the client was closed"
                                    : m.arrivesLater ? ", arrived as new mail"
                                                     : "");
      placed += p.folder == want;
      for (const std::string& flag : expectedFlags_[m.id]) {
        EXPECT_TRUE(HasFlag(p.flags, flag))
            << m.id << " in " << p.folder << " lost " << flag << " (has: " << p.flags << ")";
      }
    }
    EXPECT_EQ(found.size(), expected) << "Message-IDs IMAP shows";
    std::printf("placed where they belong: %zu of %zu\n", placed, expected);
  }

  // Dovecot finds nothing to mend and has logged no error or warning.
  void CheckTheServer() {
    const ProgramResult resync =
        dovecot_.Doveadm({"force-resync", "-u", DovecotInstance::kUser, "*"});
    EXPECT_EQ(resync.status, 0) << resync.output;
    EXPECT_EQ(resync.output, "");
    const std::vector<std::string> complaints =
        dovecot_.LogLines({"Error:", "Warning:", "Fatal:", "Panic:"});
    for (std::size_t i = 0; i < complaints.size() && i < 20; ++i) {
      ADD_FAILURE() << "Dovecot's log: " << complaints[i];
    }
    EXPECT_EQ(complaints.size(), 0u) << "Error: and Warning: lines in " << dovecot_.logPath();
  }

  MailUser user_;
  std::string dir_;
  DovecotInstance dovecot_;
  // What the user set over IMAP, by Message-ID.
  std::map<std::string, std::set<std::string>> expectedFlags_;
  bool deliveredLater_ = false, deliveredWhileClosed_ = false;
  std::string maildir_;
  std::set<std::string> foldersBefore_;
  std::set<std::string> corrected_;  // spam the user called Non Spam
};

TEST_P(DovecotInteropTest, TrainsAndFilesInPlaceAndTheServerSeesEveryMailIntact) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Mail> mails = MakeMails();
  ASSERT_NO_FATAL_FAILURE(DeliverTheUsersMail(mails));
  std::printf("delivered and flagged the user's mail (%.1f s)\n", SecondsSince(start));
  ASSERT_NO_FATAL_FAILURE(RunTheClient(mails));
  std::vector<std::string> folders;
  ASSERT_NO_FATAL_FAILURE(CheckTheFolders(&folders));
  ASSERT_NO_FATAL_FAILURE(CheckEveryMail(mails, folders));
  CheckTheServer();
  std::printf("took %.1f s\n", SecondsSince(start));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DovecotInteropTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace interop
