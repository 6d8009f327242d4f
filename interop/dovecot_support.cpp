#include "interop/dovecot_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace interop {
namespace {

constexpr char kMaster[] = "/usr/sbin/dovecot";
constexpr char kDoveadm[] = "/usr/bin/doveadm";
constexpr char kLda[] = "/usr/lib/dovecot/dovecot-lda";

// The instance's whole config. Everything runs as the one user: no chroot,
// no privileged port, no root.
constexpr char kConfig[] = R"(protocols = imap
listen = 127.0.0.1
base_dir = @DIR@/run
state_dir = @DIR@/state
log_path = @DIR@/dovecot.log
default_internal_user = @USER@
default_internal_group = @GROUP@
default_login_user = @USER@
first_valid_uid = 1
ssl = no
disable_plaintext_auth = no
auth_mechanisms = plain
passdb {
  driver = static
  args = password=@PASSWORD@
}
userdb {
  driver = static
  args = uid=@UID@ gid=@GID@ home=@HOME@
}
mail_location = @LOCATION@
namespace inbox {
  inbox = yes
  separator = /
}
service imap-login {
  chroot =
  inet_listener imap {
    address = 127.0.0.1
    port = @PORT@
  }
}
service anvil {
  chroot =
}
)";

// The longest wait for one IMAP reply; a whole folder's FETCH takes well under it.
constexpr int kReplySeconds = 60;

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::vector<char*> Argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// A child that runs argv, input and output on the descriptors given; it dies
// with the test (a crashed test leaves no server behind).
pid_t Spawn(const std::vector<std::string>& argv, int input, int output) {
  std::vector<char*> args = Argv(argv);
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  ::dup2(input, 0);
  ::dup2(output, 1);
  ::dup2(output, 2);
  ::execv(args[0], args.data());
  ::_exit(127);
}

int ExitStatus(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool CanConnect(int port) {
  ImapClient probe;
  std::string error;
  return probe.Connect(port, &error);
}

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::string& inputFile) {
  ProgramResult result;
  const int input =
      ::open(inputFile.empty() ? "/dev/null" : inputFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) {
    result.output = Errno("cannot open " + inputFile);
    return result;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    ::close(input);
    result.output = Errno("pipe");
    return result;
  }
  const pid_t pid = Spawn(argv, input, pipeFds[1]);
  ::close(input);
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    result.output = Errno("fork");
    return result;
  }
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  result.status = ExitStatus(pid);
  return result;
}

bool BecomeMailUser(MailUser* user, std::string* error) {
  if (::geteuid() == 0) {
    const passwd* pw = ::getpwnam("nobody");
    if (!pw) {
      *error = "there is no user nobody to run the server and the mail client as";
      return false;
    }
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      *error = Errno("cannot become the user nobody");
      return false;
    }
  }
  user->uid = ::getuid();
  user->gid = ::getgid();
  const passwd* pw = ::getpwuid(user->uid);
  const group* gr = ::getgrgid(user->gid);
  if (!pw || !gr) {
    *error = "the user " + std::to_string(user->uid) + " or group " + std::to_string(user->gid) +
             " has no name";
    return false;
  }
  user->name = pw->pw_name;
  user->group = gr->gr_name;
  return true;
}

int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t size = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

bool DovecotInstance::Installed(std::string* missing) {
  for (const char* program : {kMaster, kDoveadm, kLda}) {
    if (::access(program, X_OK) != 0) {
      *missing = program;
      return false;
    }
  }
  return true;
}

bool DovecotInstance::Start(const std::string& dir, const MailUser& user,
                            const std::string& mailLocation, std::string* error) {
  dir_ = dir;
  config_ = dir + "/dovecot.conf";
  port_ = FreeLoopbackPort();
  if (port_ == 0) {
    *error = "no free loopback port";
    return false;
  }
  // The runtime folder must be world-readable, or Dovecot warns as it fixes it.
  ::mkdir((dir + "/run").c_str(), 0755);
  ::mkdir((dir + "/state").c_str(), 0700);
  ::mkdir(home().c_str(), 0700);
  std::string config = kConfig;
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"@DIR@", dir},
                                   {"@HOME@", home()},
                                   {"@USER@", user.name},
                                   {"@GROUP@", user.group},
                                   {"@UID@", std::to_string(user.uid)},
                                   {"@GID@", std::to_string(user.gid)},
                                   {"@PASSWORD@", kPassword},
                                   {"@LOCATION@", mailLocation},
                                   {"@PORT@", std::to_string(port_)}}) {
    for (std::size_t at; (at = config.find(key)) != std::string::npos;) {
      config.replace(at, key.size(), value);
    }
  }
  std::ofstream(config_) << config;
  const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int output =
      ::open((dir + "/dovecot.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  master_ = Spawn({kMaster, "-F", "-c", config_}, input, output);
  ::close(input);
  ::close(output);
  if (master_ < 0) {
    *error = Errno("cannot start " + std::string(kMaster));
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!CanConnect(port_)) {
    int status = 0;
    if (::waitpid(master_, &status, WNOHANG) == master_) {
      master_ = -1;
      *error = "dovecot stopped at once: " + ReadFile(dir + "/dovecot.out") + ReadFile(logPath());
      return false;
    }
    if (std::chrono::steady_clock::now() > end) {
      *error =
          "dovecot does not answer on port " + std::to_string(port_) + ": " + ReadFile(logPath());
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

void DovecotInstance::Stop() {
  if (master_ < 0) return;
  ::kill(master_, SIGTERM);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(master_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(master_, SIGKILL);
      ::waitpid(master_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  master_ = -1;
}

bool DovecotInstance::Deliver(const std::string& bytes, const std::string& mailbox,
                              std::string* error) {
  static std::atomic<int> counter{0};
  const std::string file = dir_ + "/lda-" + std::to_string(counter++) + ".eml";
  std::ofstream(file, std::ios::binary) << bytes;
  const ProgramResult r = RunProgram(
      {kLda, "-c", config_, "-e", "-d", kUser, "-f", "sender@example.org", "-m", mailbox}, file);
  ::unlink(file.c_str());
  if (r.status != 0) {
    *error =
        "dovecot-lda into " + mailbox + " ended with " + std::to_string(r.status) + ": " + r.output;
    return false;
  }
  return true;
}

ProgramResult DovecotInstance::Doveadm(const std::vector<std::string>& args) const {
  std::vector<std::string> argv = {kDoveadm, "-c", config_};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

std::vector<std::string> DovecotInstance::LogLines(const std::vector<std::string>& words) const {
  std::vector<std::string> found;
  std::istringstream log(ReadFile(logPath()));
  for (std::string line; std::getline(log, line);) {
    for (const std::string& w : words) {
      if (line.find(w) != std::string::npos) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

ImapClient::~ImapClient() { Close(); }

void ImapClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool ImapClient::Connect(int port, std::string* error) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = Errno("socket");
    return false;
  }
  timeval timeout{kReplySeconds, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *error = Errno("connect to 127.0.0.1:" + std::to_string(port));
    Close();
    return false;
  }
  std::string greeting;
  if (!ReadLine(&greeting) || greeting.rfind("* OK", 0) != 0) {
    *error = "no IMAP greeting: " + greeting;
    Close();
    return false;
  }
  return true;
}

bool ImapClient::Login(std::string* error) {
  Reply reply;
  if (!Command(std::string("LOGIN ") + DovecotInstance::kUser + " " + DovecotInstance::kPassword,
               &reply, error)) {
    return false;
  }
  if (reply.status != "OK") {
    *error = "LOGIN: " + reply.line;
    return false;
  }
  return true;
}

bool ImapClient::Fill() {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) {
      buffer_.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

bool ImapClient::ReadLine(std::string* line) {
  std::size_t end;
  while ((end = buffer_.find("\r\n")) == std::string::npos) {
    if (!Fill()) return false;
  }
  *line = buffer_.substr(0, end);
  buffer_.erase(0, end + 2);
  return true;
}

bool ImapClient::ReadBytes(std::size_t n, std::string* out) {
  while (buffer_.size() < n) {
    if (!Fill()) return false;
  }
  *out = buffer_.substr(0, n);
  buffer_.erase(0, n);
  return true;
}

bool ImapClient::Send(const std::string& text, std::string* error) {
  if (fd_ < 0) {
    *error = "not connected";
    return false;
  }
  if (::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    *error = Errno("send " + text.substr(0, text.find('\r')));
    Close();
    return false;
  }
  return true;
}

bool ImapClient::ReadResponse(Untagged* u, const std::string& command, std::string* error) {
  std::string line;
  if (!ReadLine(&line)) {
    *error = "the connection ended during " + command;
    Close();
    return false;
  }
  // A line that ends in {n} (or {n+}) goes on after n bytes of literal.
  for (;;) {
    const std::size_t open = line.rfind('{');
    if (line.empty() || line.back() != '}' || open == std::string::npos) break;
    std::string digits = line.substr(open + 1, line.size() - open - 2);
    if (!digits.empty() && digits.back() == '+') digits.pop_back();
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) break;
    std::string literal;
    u->text += line.substr(0, open) + "{}";
    if (!ReadBytes(std::stoul(digits), &literal) || !ReadLine(&line)) {
      *error = "the connection ended in a literal during " + command;
      Close();
      return false;
    }
    u->literals.push_back(std::move(literal));
  }
  u->text += line;
  return true;
}

bool ImapClient::ReadReply(const std::string& tag, const std::string& command, Reply* reply,
                           std::string* error) {
  for (;;) {
    Untagged u;
    if (!ReadResponse(&u, command, error)) {
      if (!reply->untagged.empty()) error->append(" after: " + reply->untagged.back().text);
      return false;
    }
    if (u.text.rfind(tag + " ", 0) == 0) {
      reply->line = u.text;
      const std::string rest = u.text.substr(tag.size() + 1);
      reply->status = rest.substr(0, rest.find(' '));
      return true;
    }
    reply->untagged.push_back(std::move(u));
  }
}

bool ImapClient::Command(const std::string& command, Reply* reply, std::string* error) {
  *reply = Reply{};
  const std::string tag = std::string("t").append(std::to_string(nextTag_++));
  return Send(tag + " " + command + "\r\n", error) && ReadReply(tag, command, reply, error);
}

bool ImapClient::Idle(int milliseconds, Reply* reply, std::string* error) {
  *reply = Reply{};
  const std::string tag = std::string("t").append(std::to_string(nextTag_++));
  if (!Send(tag + " IDLE\r\n", error)) return false;
  Untagged u;
  if (!ReadResponse(&u, "IDLE", error)) return false;
  if (u.text.rfind("+", 0) != 0) {
    reply->untagged.push_back(std::move(u));
    return ReadReply(tag, "IDLE", reply, error);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    if (buffer_.find("\r\n") == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    }
    Untagged change;
    if (!ReadResponse(&change, "IDLE", error)) return false;
    reply->untagged.push_back(std::move(change));
    // News comes in a few lines at once; then the wait ends.
    end = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
  }
  return Send("DONE\r\n", error) && ReadReply(tag, "IDLE", reply, error);
}

std::vector<FetchedMail> ParseHeaderFetch(const ImapClient::Reply& reply) {
  std::vector<FetchedMail> mails;
  for (const ImapClient::Untagged& u : reply.untagged) {
    if (u.text.find(" FETCH (") == std::string::npos) continue;
    FetchedMail m;
    if (std::size_t at = u.text.find("UID "); at != std::string::npos) {
      m.uid = std::strtol(u.text.c_str() + at + 4, nullptr, 10);
    }
    if (std::size_t at = u.text.find("FLAGS ("); at != std::string::npos) {
      const std::size_t end = u.text.find(')', at);
      m.flags = u.text.substr(at + 7, end - at - 7);
    }
    for (const std::string& literal : u.literals) {
      const std::size_t open = literal.find('<');
      const std::size_t close = literal.find('>', open);
      if (open != std::string::npos && close != std::string::npos) {
        m.messageId = literal.substr(open, close - open + 1);
      }
    }
    mails.push_back(std::move(m));
  }
  return mails;
}

std::vector<std::string> ParseList(const ImapClient::Reply& reply) {
  std::vector<std::string> names;
  for (const ImapClient::Untagged& u : reply.untagged) {
    if (u.text.rfind("* LIST ", 0) != 0) continue;
    std::size_t at = u.text.find(')');
    if (at == std::string::npos) continue;
    at = u.text.find_first_not_of(' ', at + 1);
    // The hierarchy delimiter: a quoted character or NIL.
    if (at != std::string::npos && u.text[at] == '"') {
      at = u.text.find('"', at + 1 + (u.text[at + 1] == '\\' ? 1 : 0));
      if (at != std::string::npos) ++at;
    } else if (at != std::string::npos) {
      at = u.text.find(' ', at);
    }
    if (at == std::string::npos) continue;
    std::string name = u.text.substr(u.text.find_first_not_of(' ', at));
    if (name == "{}" && !u.literals.empty()) {
      name = u.literals.front();
    } else if (name.size() >= 2 && name.front() == '"') {
      std::string unquoted;
      for (std::size_t i = 1; i + 1 < name.size(); ++i) {
        if (name[i] == '\\') ++i;
        unquoted += name[i];
      }
      name = unquoted;
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace interop
