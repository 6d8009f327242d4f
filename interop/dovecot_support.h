// What the interoperability tests need around a real IMAP server: programs
// run and stopped by their process id, a private Dovecot instance under a
// test's own folder (its config, runtime and state folders and logs, IMAP on
// a free loopback port, mail as one unprivileged user), delivery through
// its dovecot-lda, and a small IMAP client over a loopback socket.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace interop {

struct ProgramResult {
  int status = -1;     // the exit status; -1 when it did not start or a signal ended it
  std::string output;  // standard output and standard error together
};

// Runs argv[0] (a full path) to its end, standard input from inputFile
// (none: /dev/null).
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& inputFile = "");

// The user the server and the mail client act as: when the test runs as
// root it becomes "nobody" for good (Dovecot runs without root then, and
// every mail file has one owner); otherwise it stays who it is.
struct MailUser {
  uid_t uid = 0;
  gid_t gid = 0;
  std::string name, group;
};
bool BecomeMailUser(MailUser* user, std::string* error);

// A loopback port nobody listens on just now.
int FreeLoopbackPort();

class DovecotInstance {
 public:
  // The server's programs; false with what is missing.
  static bool Installed(std::string* missing);

  DovecotInstance() = default;
  ~DovecotInstance() { Stop(); }
  DovecotInstance(const DovecotInstance&) = delete;
  DovecotInstance& operator=(const DovecotInstance&) = delete;

  // Writes the config under dir and starts the master in the foreground;
  // true once IMAP answers. The mail user's home is dir/home; mailLocation
  // is Dovecot's mail_location ("maildir:~/Maildir", ...).
  bool Start(const std::string& dir, const MailUser& user, const std::string& mailLocation,
             std::string* error);
  // Stops the master by its process id and waits for it; safe to repeat.
  void Stop();

  int port() const { return port_; }
  std::string home() const { return dir_ + "/home"; }
  static constexpr char kUser[] = "mailuser";
  static constexpr char kPassword[] = "secret";

  // One mail through dovecot-lda into the mailbox ("INBOX", "Work/Projects").
  bool Deliver(const std::string& bytes, const std::string& mailbox, std::string* error);
  // doveadm with this instance's config.
  ProgramResult Doveadm(const std::vector<std::string>& args) const;
  // The lines of the server's logs that hold one of the words ("Error:").
  std::vector<std::string> LogLines(const std::vector<std::string>& words) const;
  std::string logPath() const { return dir_ + "/dovecot.log"; }

 private:
  std::string dir_, config_;
  int port_ = 0;
  pid_t master_ = -1;
  int delivered_ = 0;
};

// One IMAP connection: commands in, the untagged replies and the tagged
// status out. Literals are kept apart from the text they stood in.
class ImapClient {
 public:
  struct Untagged {
    std::string text;  // each literal replaced by "{}"
    std::vector<std::string> literals;
  };
  struct Reply {
    std::string status;  // "OK", "NO" or "BAD"; empty when the connection ended
    std::string line;    // the whole tagged line
    std::vector<Untagged> untagged;
  };

  ImapClient() = default;
  ~ImapClient();
  ImapClient(const ImapClient&) = delete;
  ImapClient& operator=(const ImapClient&) = delete;

  bool Connect(int port, std::string* error);
  bool Login(std::string* error);
  // Sends one command and reads up to its tagged reply; false when the
  // connection ended or timed out before it (*reply holds what came).
  bool Command(const std::string& command, Reply* reply, std::string* error);
  // IDLE for up to the time given, as mail programs wait for new mail; the
  // server's news in *reply. The wait ends soon after the first news.
  bool Idle(int milliseconds, Reply* reply, std::string* error);
  bool connected() const { return fd_ >= 0; }
  void Close();

 private:
  bool Send(const std::string& text, std::string* error);
  bool ReadResponse(Untagged* u, const std::string& command, std::string* error);
  bool ReadReply(const std::string& tag, const std::string& command, Reply* reply,
                 std::string* error);
  bool ReadLine(std::string* line);
  bool ReadBytes(std::size_t n, std::string* out);
  bool Fill();

  int fd_ = -1;
  int nextTag_ = 1;
  std::string buffer_;
};

// One mail as a FETCH of (UID FLAGS BODY.PEEK[HEADER.FIELDS (MESSAGE-ID)]) gives it.
struct FetchedMail {
  long uid = 0;
  std::string flags;      // as the server wrote them, space-separated
  std::string messageId;  // "<...>"
};
std::vector<FetchedMail> ParseHeaderFetch(const ImapClient::Reply& reply);

// The mailbox names of a LIST reply.
std::vector<std::string> ParseList(const ImapClient::Reply& reply);

}  // namespace interop
