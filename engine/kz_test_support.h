// Helpers shared by the engine's tests: a fresh drive root per test, raw file
// access on the host side, and small synthetic mail texts.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/kz_api.h"
#include "engine/kz_api_internal.h"
#include "engine/kz_filemap.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_prepare.h"
#include "engine/kz_rules.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"

namespace kztest {

// The nodes below the fixed ones, in the order of a walk of the tree
// (children in list order).
inline std::vector<std::uint32_t> WalkOrder(const KZNeurons& store) {
  const KZNode* nodes = store.Nodes();
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> nextChild{nodes[kRootNode].firstChild};  // a stack, one entry per level
  while (!nextChild.empty()) {
    std::uint32_t c = nextChild.back();
    if (c == 0) {
      nextChild.pop_back();
      continue;
    }
    nextChild.back() = nodes[c].next;
    if (c >= kFixedNodes) order.push_back(c);
    nextChild.push_back(nodes[c].firstChild);
  }
  return order;
}

// Every node of a store in the order of a walk of its tree (fixed nodes
// first, then children in list order), with each link written as the linked
// node's place in that order: what the store holds, whatever slots its nodes
// lie in. The root's free list and slots-used fields are no links and read 0.
inline std::vector<KZNode> CanonicalNodes(const KZNeurons& store, std::uint32_t used) {
  const KZNode* nodes = store.Nodes();
  constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::vector<std::uint32_t> place(used, kNone);
  std::vector<std::uint32_t> order;
  for (std::uint32_t i = 0; i < kFixedNodes; ++i) {
    place[i] = i;
    order.push_back(i);
  }
  for (std::uint32_t c : WalkOrder(store)) {
    EXPECT_EQ(place[c], kNone) << "node " << c << " met twice";
    place[c] = static_cast<std::uint32_t>(order.size());
    order.push_back(c);
  }
  std::vector<KZNode> out;
  for (std::uint32_t n : order) {
    KZNode r = nodes[n];
    if (n == kRootNode) r.next = r.suffixNext = 0;
    for (std::uint32_t* link : {&r.parent, &r.suffix, &r.firstChild, &r.next, &r.suffixHead, &r.suffixNext}) {
      EXPECT_TRUE(*link < used && place[*link] != kNone) << "node " << n << " links to a slot not in the tree";
      if (*link < used) *link = place[*link];
    }
    out.push_back(r);
  }
  return out;
}

// The rules of a small in-memory base: its capacity and both thresholds.
inline KZRules SmallRules(std::uint32_t capacity, std::uint32_t threshold) {
  KZRules r;
  r.capacity = capacity;
  r.headerThreshold = threshold;
  r.nodeThreshold = threshold;
  return r;
}

// Learns the bytes as they stand, unprepared.
inline void Learn(KZMnemora& base, const std::string& bytes, bool spam, bool unlearn = false) {
  base.Learn(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), spam,
             unlearn);
}

// Learns the text prepared first, as the engine learns every text.
inline void LearnPrepared(KZMnemora& base, const std::string& text, bool spam) {
  KZPrepared p = PreprocessText(text.data(), static_cast<std::uint32_t>(text.size()));
  base.Learn(p.bytes.get(), p.length, spam, false);
}

inline std::vector<std::uint8_t> ReadHost(const std::string& hostPath) {
  std::ifstream in(hostPath, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHost(const std::string& hostPath, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
         std::uint32_t{b.at(at + 3)} << 24;
}
inline std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

// Every regular file of a host folder, by name.
using FolderSnapshot = std::map<std::string, std::vector<std::uint8_t>>;

inline FolderSnapshot SnapshotFolder(const std::string& hostDir) {
  FolderSnapshot files;
  if (DIR* d = ::opendir(hostDir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (e->d_type == DT_REG) files[e->d_name] = ReadHost(hostDir + "/" + e->d_name);
    }
    ::closedir(d);
  }
  return files;
}

// Puts the folder back as the snapshot had it, removing every other file.
inline void RestoreFolder(const std::string& hostDir, const FolderSnapshot& files) {
  for (const auto& [name, bytes] : SnapshotFolder(hostDir)) {
    if (!files.count(name)) std::remove((hostDir + "/" + name).c_str());
  }
  for (const auto& [name, bytes] : files) WriteHost(hostDir + "/" + name, bytes);
}

// Runs work in a forked child that kills itself with SIGKILL just before its
// step-th file operation (counted from 1 through the platform's fault hook), as
// a crash at that moment would. Returns true when the child was killed, false
// when work ran to its end first. With `counts`, only the operations it accepts
// are steps.
using FileStepFilter = std::function<bool(std::string_view operation, std::string_view hostPath)>;
inline bool RunInChildKilledAtFileStep(int step, const std::function<void()>& work,
                                       const FileStepFilter& counts = nullptr) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return false;
  }
  if (child == 0) {
    int count = 0;
    win::SetFileFault([&count, step, &counts](std::string_view op, std::string_view path) -> DWORD {
      if (counts && !counts(op, path)) return 0;
      if (++count == step) ::kill(::getpid(), SIGKILL);
      return 0;
    });
    work();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
  return false;
}

// Deterministic synthetic mail: spam-like texts talk money and pills, others
// meetings and code.
inline std::string SyntheticText(bool spam, unsigned seed) {
  static const char* spamWords[] = {"FREE", "viagra", "cheap", "offer", "winner", "$$$", "click", "casino",
                                    "pills", "discount", "limited", "buy now", "lottery", "prize", "!!!"};
  static const char* hamWords[] = {"meeting", "project", "schedule", "review", "the", "report", "team",
                                   "tomorrow", "code", "lunch", "agenda", "please", "attached", "notes",
                                   "regards"};
  std::string out = spam ? "Subject: URGENT offer for you\r\n" : "Subject: notes from the meeting\r\n";
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (int i = 0; i < 60; ++i) {
    x = x * 1103515245u + 12345u;
    out += (spam ? spamWords : hamWords)[(x >> 16) % 15];
    out += (x & 0x100) ? ' ' : '\n';
  }
  return out;
}

// A test with its own drive root, a "C:\DB\" folder in it and a fresh engine.
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_engine_XXXXXX";
    root_ = ::mkdtemp(tmpl);
    win::SetDriveRoot(root_);
    win::CreateDirectoryTree("C:\\DB");
    EngineApiInit();
    EngineReset();
  }
  void TearDown() override {
    win::SetFileFault(nullptr);
    EngineReset();
    EXPECT_EQ(KZFilemap::HeldCount(), 0u) << "a mapping was left behind";
    std::string cmd = "rm -rf '" + root_ + "'";
    (void)std::system(cmd.c_str());
  }
  std::string Host(const std::string& windowsPath) const { return win::HostPath(windowsPath); }
  std::string DbFile(const char* ext) const { return root_ + "/DB/filterdb" + ext; }

  // Copies the handmade base of testdata/engine/<name> into C:\DB.
  void CopyFixture(const std::string& name) {
    for (const char* ext : {".kzd", ".kzn", ".kzs"}) {
      WriteHost(DbFile(ext), ReadHost(std::string(QV_TESTDATA_DIR) + "/engine/" + name + "/filterdb" + ext));
    }
  }

  // Creates a base in C:\DB\ through the calls and learns four passes over
  // `texts` synthetic texts of each class, from `seed` on, spam first; leaves
  // the training unfinished.
  static void TrainThroughCalls(unsigned seed, unsigned texts) {
    ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
    for (int pass = 0; pass < 4; ++pass) {
      if (pass) {
        ASSERT_EQ(KZNextPass(), KZ_OK);
      }
      for (unsigned i = 0; i < texts; ++i) {
        for (bool spam : {true, false}) {
          std::string t = SyntheticText(spam, seed + i);
          ASSERT_EQ(KZLearnText(t.data(), static_cast<unsigned>(t.size()), spam), KZ_OK);
        }
      }
    }
  }

  std::string root_;
  static constexpr const char* kDir = "C:\\DB\\";
};

}  // namespace kztest
