// The mail client and the main job's script as a user starts them from a
// shell: their options, their help, how soon they give up on a store that
// cannot be trained, what the summary says, and what they leave alone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err;
  double seconds = 0;
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_host_cli_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Runs a command line in a machine of the test's own: registry, drive
  // and default store under the test's folder.
  Outcome Run(const std::string& command) {
    const std::string env = "env -u QV_MAIL_STORE -u QV_MAIL_PROFILE -u DISPLAY -u WAYLAND_DISPLAY"
                            " QT_QPA_PLATFORM=offscreen QV_REGISTRY_FILE=" +
                            Quoted(dir_ + "/registry.reg") +
                            " QV_DRIVE_ROOT=" + Quoted(dir_ + "/drive_c") + " ";
    const std::string line = env + command + " >" + Quoted(dir_ + "/out.txt") + " 2>" +
                             Quoted(dir_ + "/err.txt") + " </dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(line.c_str());
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = ReadAll(dir_ + "/out.txt");
    o.err = ReadAll(dir_ + "/err.txt");
    return o;
  }
  Outcome Host(const std::string& args) { return Run(Quoted(QV_HOST_BINARY) + " " + args); }

  // A maildir folder with n small mails in cur/.
  void MakeMaildir(const fs::path& folder, int n) {
    for (const char* sub : {"cur", "new", "tmp"}) fs::create_directories(folder / sub);
    for (int i = 0; i < n; ++i) {
      std::string name = "m";  // appended, not "m" + ..., which GCC 12 -O3 warns about falsely
      name += std::to_string(i);
      name += ":2,S";
      std::ofstream(folder / "cur" / name)
          << "From: a" << i << "@example.org\r\nSubject: note " << i << "\r\n\r\nhello\r\n";
    }
  }

  std::string dir_;
};

TEST_F(CliTest, BadOptionValuesAreUsageErrors) {
  const char* const cases[] = {"--hold-back abc", "--hold-back -1", "--hold-back 5x",
                               "--timeout x",     "--timeout -5",   "--timeout 0",
                               "--hold-back",     "--bogus"};
  for (const char* args : cases) {
    const Outcome o = Host(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_NE(o.err.find("usage: quorvane-host"), std::string::npos) << args << ": " << o.err;
    const std::string option = std::string(args).substr(0, std::string(args).find(' '));
    EXPECT_NE(o.err.find(option), std::string::npos) << args;
  }
  // Nothing was installed on the way.
  EXPECT_FALSE(fs::exists(dir_ + "/drive_c"));
}

TEST_F(CliTest, HelpNamesTheEnvironmentAndWhatItGivesNow) {
  const Outcome o = Host("--help");
  EXPECT_EQ(o.status, 0);
  for (const char* name : {"QV_REGISTRY_FILE", "QV_DRIVE_ROOT", "QV_MAIL_STORE", "QV_MAIL_PROFILE"}) {
    EXPECT_NE(o.out.find(name), std::string::npos) << name;
  }
  EXPECT_NE(o.out.find("now: " + dir_ + "/registry.reg"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("now: " + dir_ + "/drive_c"), std::string::npos);
  EXPECT_NE(o.out.find("now: " + dir_ + "/drive_c_mail"), std::string::npos);
  EXPECT_NE(o.out.find("~/.config/quorvane/registry.reg"), std::string::npos);
}

TEST_F(CliTest, AStoreThatCannotBeTrainedEndsAtOnceWithTheReason) {
  fs::create_directories(dir_ + "/empty");
  MakeMaildir(dir_ + "/small/Inbox", 10);
  struct Case {
    std::string store, reason;
  };
  const Case cases[] = {
      {dir_ + "/missing", "there is no mail store folder " + dir_ + "/missing"},
      {dir_ + "/empty", "no maildirs found in " + dir_ + "/empty"},
      {dir_ + "/small", "holds 8 non-spam mails"},
  };
  for (const Case& c : cases) {
    const Outcome o = Host("--script --store " + Quoted(c.store));
    EXPECT_EQ(o.status, 1) << c.store;
    EXPECT_NE(o.err.find(c.reason), std::string::npos) << c.store << ": " << o.err;
    EXPECT_LT(o.seconds, 30.0) << c.store;
  }
  // Nothing made, nothing lost.
  EXPECT_FALSE(fs::exists(dir_ + "/missing"));
  std::size_t mails = 0;
  for (const auto& f : fs::recursive_directory_iterator(dir_ + "/small")) {
    mails += f.is_regular_file() && f.path().filename().string()[0] != '.';
  }
  EXPECT_EQ(mails, 10u);
}

// Every file and folder below dir with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().lexically_relative(dir).string();
    files[e.is_directory() ? rel + "/" : rel] = e.is_directory() ? "" : ReadAll(e.path());
  }
  return files;
}

TEST_F(CliTest, AStoreItRefusesIsLeftAsItWasAndTheReasonSaysWhatItSaw) {
  // Maildir++ as Dovecot leaves it: the Inbox in the root, folders as dot folders.
  const fs::path pp = dir_ + "/pp";
  MakeMaildir(pp, 60);
  for (const char* f : {".Work", ".Work.Sub", ".Spam"}) {
    MakeMaildir(pp / f, 10);
    std::ofstream(pp / f / "maildirfolder");
  }
  std::ofstream(pp / "dovecot-uidlist") << "3 V1 N1\n";
  MakeMaildir(dir_ + "/fs/Inbox", 30);
  MakeMaildir(dir_ + "/fs/Work", 5);
  struct Case {
    std::string store, args;
    std::vector<std::string> reasons;
  };
  const Case cases[] = {
      {dir_ + "/pp", "", {"holds 68 non-spam mails", "read as maildir++ (no Inbox/, dot folders .Spam, .Work, .Work.Sub"}},
      {dir_ + "/pp", "--layout fs",
       {"holds 0 non-spam mails", "read as fs (asked for)", "60 mails lie in the top folder",
        "dot folders skipped: .Spam, .Work, .Work.Sub (--layout maildir++ reads them)"}},
      {dir_ + "/fs", "", {"holds 29 non-spam mails", "read as fs (Inbox/ is a maildir)"}},
  };
  for (const Case& c : cases) {
    const auto before = Snapshot(c.store);
    const Outcome o = Host("--script --store " + Quoted(c.store) + " " + c.args);
    EXPECT_EQ(o.status, 1) << c.store << " " << c.args << ": " << o.err;
    for (const std::string& reason : c.reasons)
      EXPECT_NE(o.err.find(reason), std::string::npos) << c.args << ": " << reason << "\n" << o.err;
    EXPECT_EQ(Snapshot(c.store), before) << c.store << " " << c.args;
  }
}

TEST_F(CliTest, HelpTellsTheLayoutOfTheStoreAndWhy) {
  MakeMaildir(dir_ + "/pp", 3);
  MakeMaildir(dir_ + "/pp/.Work", 1);
  const auto before = Snapshot(dir_ + "/pp");
  const Outcome o = Host("--store " + Quoted(dir_ + "/pp") + " --help");
  EXPECT_EQ(o.status, 0);
  EXPECT_NE(o.out.find("--layout LAYOUT"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("QV_MAIL_LAYOUT"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("now: maildir++ (no Inbox/, dot folders .Work; the root is the Inbox)"),
            std::string::npos)
      << o.out;
  EXPECT_NE(Run("QV_MAIL_LAYOUT=fs " + Quoted(QV_HOST_BINARY) + " --store " + Quoted(dir_ + "/pp") + " --help")
                .out.find("now: fs (asked for); 3 mails lie in the top folder"),
            std::string::npos);
  EXPECT_EQ(Snapshot(dir_ + "/pp"), before);
  EXPECT_EQ(Host("--layout mbox").status, 2);
}

TEST_F(CliTest, TheSummaryListsMisfiledMailAndNoEngineTrace) {
  // 130 non-spam and 40 spam mails of two vocabularies; every fifth arrives
  // as new mail, and one arriving non-spam mail speaks the spam words.
  const char* const hamWords[] = {"meeting", "agenda", "project", "review", "schedule", "report"};
  const char* const spamWords[] = {"winner", "prize", "casino", "pills", "lottery", "jackpot"};
  std::ofstream hamList(dir_ + "/ham.txt"), spamList(dir_ + "/spam.txt");
  const std::string odd = dir_ + "/mail4.eml";
  for (int i = 0; i < 170; ++i) {
    const bool spam = i >= 130 || i == 4;
    std::string body;
    for (int w = 0; w < 60; ++w) body += std::string((spam ? spamWords : hamWords)[(i * 7 + w) % 6]) + " ";
    const std::string path = dir_ + "/mail" + std::to_string(i) + ".eml";
    std::ofstream(path) << "From: sender" << i << "@example.org\r\nSubject: mail " << i
                        << "\r\nMessage-ID: <m" << i << "@example.org>\r\n\r\n" << body << "\r\n";
    (i >= 130 ? spamList : hamList) << path << "\n";
  }
  hamList.close();
  spamList.close();
  const std::string args = "--script --profile 'Mine/Two' --store " + Quoted(dir_ + "/store") +
                           " --ham " + Quoted(dir_ + "/ham.txt") + " --spam " +
                           Quoted(dir_ + "/spam.txt") + " --trace " + Quoted(dir_ + "/trace.txt");
  const Outcome o = Host(args);
  ASSERT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find("false positives:   1 of 26 non-spam"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("misfiled:          non-spam " + odd + ", record NS, x 0."),
            std::string::npos)
      << o.out;
  // The engine's traces are in their file, none among the client's messages.
  std::istringstream lines(o.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_NE(line.rfind("KZ", 0), 0u) << line;
    EXPECT_EQ(line.find("Exception"), std::string::npos) << line;
  }
  EXPECT_NE(ReadAll(dir_ + "/trace.txt").find("KZ"), std::string::npos);
  // The add-in's own key and folder: the profile's name made one name.
  EXPECT_NE(o.out.find("settings:          HKEY_CURRENT_USER\\Software\\Hollentor\\Quorvane\\Mine_Two"),
            std::string::npos)
      << o.out;
  const std::string data = dir_ + "/drive_c/Users/user/AppData/Roaming/Hollentor/Quorvane/Mine_Two";
  EXPECT_NE(o.out.find("record log:        " + data + "/Log/log.txt"), std::string::npos) << o.out;
  EXPECT_TRUE(fs::exists(data + "/Log/log.txt"));
  // No error log, so none is named.
  EXPECT_EQ(o.out.find("error log"), std::string::npos);

  // Once there is one, the summary names it.
  std::ofstream(data + "/Log/01.err") << "a line\r\n";
  const Outcome again = Host("--script --profile 'Mine/Two' --store " + Quoted(dir_ + "/store"));
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_NE(again.out.find("error log:         " + data + "/Log/01.err"), std::string::npos)
      << again.out;
}

TEST_F(CliTest, TheJobNeverEmptiesAFolderItDidNotMake) {
  fs::create_directories(dir_ + "/mine");
  std::ofstream(dir_ + "/mine/thesis.txt") << "years of work";
  const Outcome o = Run("bash " + Quoted(QV_RUN_SCRIPT) + " --out " + Quoted(dir_ + "/mine"));
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find(dir_ + "/mine"), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("left alone"), std::string::npos) << o.err;
  EXPECT_EQ(ReadAll(dir_ + "/mine/thesis.txt"), "years of work");
  EXPECT_LT(o.seconds, 10.0);  // refused before anything is set up or built
}

TEST_F(CliTest, TheJobRefusesBadOptionValues) {
  for (const char* args : {"--hold-back abc", "--hold-back -2", "--bogus", "--layout mbox"}) {
    const Outcome o = Run("bash " + Quoted(QV_RUN_SCRIPT) + " " + args + " --out " +
                          Quoted(dir_ + "/out"));
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_FALSE(o.err.empty()) << args;
    EXPECT_LT(o.seconds, 10.0) << args;
  }
  EXPECT_FALSE(fs::exists(dir_ + "/out"));
}

}  // namespace
