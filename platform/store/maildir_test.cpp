#include "platform/store/maildir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/store/fault.h"
#include "platform/store/test_dir.h"

namespace store::maildir {
namespace {

TEST(Maildir, DeliversThroughTmpIntoNewOrCur) {
  TestDir dir;
  std::string box = dir.path() + "/box";
  ASSERT_TRUE(Create(box).ok());
  EXPECT_TRUE(IsMaildir(box));
  MailFile unseen, seen;
  ASSERT_TRUE(Deliver(box, "Subject: a\n\nA\n", NewUnique(1772525727123456), false, &unseen).ok());
  ASSERT_TRUE(Deliver(box, "Subject: b\n\nB\n", NewUnique(1772525727000000), true, &seen).ok());
  EXPECT_TRUE(unseen.inNew);
  EXPECT_EQ(seen.path, box + "/cur/" + seen.unique + ":2,S");
  EXPECT_TRUE(std::filesystem::is_empty(box + "/tmp"));
  EXPECT_EQ(DeliveryTimeOf(unseen.unique), 1772525727123456);
  std::vector<MailFile> files;
  ASSERT_TRUE(List(box, &files).ok());
  ASSERT_EQ(files.size(), 2u);
  MailFile found;
  ASSERT_TRUE(Find(box, seen.unique, &found).ok());
  EXPECT_TRUE(found.seen());
  EXPECT_TRUE(Find(box, "nothing", &found).IsNotFound());
}

TEST(Maildir, DeliveryTimeOnlyFromMaildirNames) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> micros;
  } cases[] = {
      {"1772525727.M123P9Q1.host", 1772525727000123},
      {"1772525727.M000042P9.host", 1772525727000042},
      {"1772525727.12345_1.host", 1772525727000000},
      {"plain.eml", std::nullopt},
      {"1.eml", std::nullopt},
      {"1772525727", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(DeliveryTimeOf(c.name), c.micros) << c.name;
}

TEST(Maildir, SizeOnlyFromASizeField) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {"1772525727.M1P2Q3.other,S=1234,W=1260", 1234},
      {"1772525727.M1P2Q3.other,W=1260,S=77", 77},
      {"1772525727.M1P2Q3.other,S=12x,S=5", 5},
      {"1772525727.M1P2Q3.other,S=", std::nullopt},
      {"1772525727.M1P2Q3.other", std::nullopt},
      {"S=1234", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SizeOf(c.name), c.size) << c.name;
}

// Names that agree in their first bytes, shorter ones among them, in cur/ and new/.
TEST(Maildir, ListIsInNameOrder) {
  TestDir dir;
  const std::string box = dir.path() + "/box";
  ASSERT_TRUE(Create(box).ok());
  const std::vector<std::string> names = {"1772525727.M9", "17725257", "1772525727.M10", "177", "1772525728",
                                          "a", "17725257270", "1772525727.M1", "B", "1772525727"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::ofstream(box + (i % 2 ? "/new/" + names[i] : "/cur/" + names[i] + ":2,S")) << "mail\n";
  }
  std::vector<MailFile> files;
  ASSERT_TRUE(List(box, &files).ok());
  std::vector<std::string> listed, expected = names;
  for (const MailFile& f : files) listed.push_back(f.unique);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  for (const MailFile& f : files) EXPECT_EQ(f.path, box + (f.inNew ? "/new/" + f.unique : "/cur/" + f.unique + ":2,S"));
}

TEST(Maildir, MoveNeverOverwrites) {
  TestDir dir;
  std::string a = dir.path() + "/a", b = dir.path() + "/b";
  ASSERT_TRUE(Create(a).ok() && Create(b).ok());
  MailFile first, clash;
  std::string unique = NewUnique(1772525727000000);
  ASSERT_TRUE(Deliver(a, "first\n", unique, false, &first).ok());
  ASSERT_TRUE(Deliver(b, "already here\n", unique, true, &clash).ok());
  MailFile moved;
  ASSERT_TRUE(Move(first, b, unique, &moved).ok());
  EXPECT_NE(moved.unique, unique);
  std::string bytes;
  ASSERT_TRUE(ReadFile(moved.path, &bytes).ok());
  EXPECT_EQ(bytes, "first\n");
  ASSERT_TRUE(ReadFile(clash.path, &bytes).ok());
  EXPECT_EQ(bytes, "already here\n");
  std::size_t count = 9;
  ASSERT_TRUE(Count(a, &count).ok());
  EXPECT_EQ(count, 0u);
}

// New bytes, new name: readers that keep a mail's size or content by its
// name must not take the new file for the old one.
TEST(Maildir, RewriteTakesTheNewNameAndKeepsFlagsAndTime) {
  TestDir dir;
  std::string box = dir.path() + "/box";
  ASSERT_TRUE(Create(box).ok());
  MailFile file, changed;
  ASSERT_TRUE(Deliver(box, "old content\n", NewUnique(1772525727000000), false, &file).ok());
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.path.c_str(), times, 0), 0);
  const std::string fresh = NewUnique(1772525727000000);
  ASSERT_TRUE(Rewrite(file, "new\n", fresh, &changed).ok());
  EXPECT_EQ(changed.unique, fresh);
  EXPECT_EQ(changed.path, box + "/cur/" + fresh + ":2,");
  EXPECT_FALSE(changed.inNew);  // a rewrite is no new delivery
  struct stat st;
  ASSERT_EQ(::stat(changed.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  std::vector<MailFile> files;
  ASSERT_TRUE(List(box, &files).ok());
  ASSERT_EQ(files.size(), 1u);
  std::string bytes;
  ASSERT_TRUE(ReadFile(files[0].path, &bytes).ok());
  EXPECT_EQ(bytes, "new\n");
}

// A step that fails half way leaves every mail in one piece, in one place.
TEST(Maildir, FailedStepsLoseNothing) {
  TestDir dir;
  std::string a = dir.path() + "/a", b = dir.path() + "/b";
  ASSERT_TRUE(Create(a).ok() && Create(b).ok());
  MailFile mail;
  ASSERT_TRUE(Deliver(a, "the mail\n", NewUnique(1772525727000000), false, &mail).ok());
  for (const char* step : {"LinkMail", "UnlinkMail"}) {
    std::string failing = step;
    SetFaultHook([failing](std::string_view op) { return op == failing ? 1 : 0; });
    MailFile out;
    EXPECT_TRUE(Deliver(a, "other\n", NewUnique(1772525728000000), false, &out).IsInjected() ||
                failing == "UnlinkMail");
    EXPECT_TRUE(Move(mail, b, NewUnique(1772525727000000), &out).IsInjected()) << step;
    EXPECT_TRUE(Rewrite(mail, "rewritten\n", NewUnique(1772525727000000), &out).IsInjected()) << step;
    SetFaultHook(nullptr);
    std::size_t inA = 0, inB = 0;
    ASSERT_TRUE(Count(a, &inA).ok() && Count(b, &inB).ok());
    EXPECT_EQ(inB, 0u) << step;
    MailFile found;
    ASSERT_TRUE(Find(a, mail.unique, &found).ok()) << step;
    std::string bytes;
    ASSERT_TRUE(ReadFile(found.path, &bytes).ok());
    EXPECT_EQ(bytes, "the mail\n");
    EXPECT_TRUE(std::filesystem::is_empty(a + "/tmp"));
  }
}

// A process killed at any step of a move or a rewrite leaves the mail in one
// piece at least once: in the old place, the new one, or both.
TEST(Maildir, KillAtEachStepLosesNothing) {
  for (bool rewrite : {false, true}) {
    for (int step = 0;; ++step) {
      TestDir dir;
      std::string a = dir.path() + "/a", b = dir.path() + "/b";
      ASSERT_TRUE(Create(a).ok() && Create(b).ok());
      MailFile mail;
      ASSERT_TRUE(Deliver(a, "the mail\n", NewUnique(1772525727000000), false, &mail).ok());
      pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int calls = 0;
        SetFaultHook([&calls, step](std::string_view) -> std::int32_t {
          if (calls++ == step) ::_exit(9);  // killed here
          return 0;
        });
        MailFile out;
        Status s = rewrite ? Rewrite(mail, "the mail\n", NewUnique(1772525727000000), &out)
                           : Move(mail, b, NewUnique(1772525727000000), &out);
        ::_exit(s.ok() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      const bool killed = WEXITSTATUS(status) == 9;
      ASSERT_TRUE(killed || WEXITSTATUS(status) == 0) << "step " << step;
      std::vector<MailFile> inA, inB;
      ASSERT_TRUE(List(a, &inA).ok() && List(b, &inB).ok());
      ASSERT_GE(inA.size() + inB.size(), 1u) << (rewrite ? "rewrite" : "move") << ", killed at step " << step;
      for (const std::vector<MailFile>* files : {&inA, &inB}) {
        for (const MailFile& f : *files) {
          std::string bytes;
          ASSERT_TRUE(ReadFile(f.path, &bytes).ok());
          EXPECT_EQ(bytes, "the mail\n") << f.path;
        }
      }
      if (!killed) {
        EXPECT_EQ(inA.size() + inB.size(), 1u);  // done: in one place only
        break;
      }
    }
  }
}

}  // namespace
}  // namespace store::maildir
