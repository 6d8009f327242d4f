#include "engine/kz_base_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <unistd.h>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/kz_format.h"
#include "engine/kz_fuzz_input.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_prepare.h"
#include "engine/kz_test_support.h"

namespace {

using kztest::ReadHost;
using kztest::U16;
using kztest::U32;
using kztest::WriteHost;

constexpr std::uint8_t kA = 'a' ^ kTextMask;  // the handmade base's two symbols
constexpr std::uint8_t kB = 'b' ^ kTextMask;

std::string Fixture(const char* ext) { return std::string(QV_TESTDATA_DIR) + "/engine/tiny/filterdb" + ext; }

KZRules KeepCapacity() {
  KZRules r;
  r.capacity = 0;
  return r;
}

class BaseFileTest : public kztest::EngineTest {};

TEST_F(BaseFileTest, HandmadeBaseReadsAtTheDocumentedOffsets) {
  CopyFixture("tiny");
  {
    KZMnemora base(kDir, kBaseName, 'w', KeepCapacity());
    const KZDBHdr& h = base.Header();
    EXPECT_EQ(h.docCount, 2u);
    EXPECT_EQ(h.byteCount, 5u);
    EXPECT_EQ(h.capacity, 259u);
    EXPECT_EQ(h.threshold, 20u);
    EXPECT_EQ(h.pass, 4);
    EXPECT_EQ(h.frozen, 1);
    const KZNode& ab = base.NodeStore().Node(257);
    EXPECT_EQ(ab.parent, kA + 1u);
    EXPECT_EQ(ab.suffix, kB + 1u);
    EXPECT_EQ(ab.symbol, kB);
    EXPECT_EQ(ab.depth, 2);
    EXPECT_EQ(ab.total, 3u);
    EXPECT_EQ(ab.spam, 2u);
    EXPECT_EQ(base.NodeCount(), 259u);
    // Opening recomputed the histogram into the file: the handmade bytes.
    EXPECT_EQ(ReadHost(DbFile(".kzs")), ReadHost(Fixture(".kzs")));
    // Saved again, the base is the same bytes.
    win::CreateDirectoryTree("C:\\Copy");
    base.Save("C:\\Copy", kBaseName);
    for (const char* ext : {".kzd", ".kzn", ".kzs"}) {
      EXPECT_EQ(ReadHost(root_ + "/Copy/filterdb" + ext), ReadHost(Fixture(ext))) << ext;
    }
  }
  // Closing writes the slots in use into bytes 8 to 11 and nothing else.
  std::vector<std::uint8_t> closed = ReadHost(DbFile(".kzd"));
  std::vector<std::uint8_t> original = ReadHost(Fixture(".kzd"));
  EXPECT_EQ(U32(closed, 8), 259u);
  std::memset(&closed[8], 0, 4);
  EXPECT_EQ(closed, original);
  EXPECT_EQ(ReadHost(DbFile(".kzn")), ReadHost(Fixture(".kzn")));
}

TEST_F(BaseFileTest, OpeningRaisesCapacityToTheRules) {
  CopyFixture("tiny");
  ASSERT_EQ(EngineRules().capacity, 1000u);
  ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  std::vector<std::uint8_t> nodes = ReadHost(DbFile(".kzn"));
  ASSERT_EQ(nodes.size(), 40000u);
  std::vector<std::uint8_t> fixture = ReadHost(Fixture(".kzn"));
  EXPECT_TRUE(std::equal(fixture.begin(), fixture.end(), nodes.begin()));
  EXPECT_TRUE(std::all_of(nodes.begin() + fixture.size(), nodes.end(), [](std::uint8_t b) { return b == 0; }));
  std::vector<std::uint8_t> header = ReadHost(DbFile(".kzd"));
  EXPECT_EQ(U32(header, 16), 1000u);
  EXPECT_EQ(U16(header, 152), 4);
  EXPECT_EQ(U32(header, 8), 259u);
}

// A training run that was cancelled or failed to save leaves its capacity of
// 2,000,000 slots in the rules; a base opened afterwards still grows only to
// the load-time capacity, never to 80 MB.
TEST_F(BaseFileTest, OpeningAfterAnUnfinishedTrainingRunKeepsTheNodeFileSmall) {
  for (bool saveFails : {false, true}) {
    SCOPED_TRACE(saveFails ? "failed save" : "cancelled run");
    CopyFixture("tiny");
    ASSERT_EQ(KZCreateBase(kDir), KZ_OK);
    for (unsigned i = 0; i < 3; ++i) {
      std::string t = kztest::SyntheticText(i % 2 == 0, i);
      ASSERT_EQ(KZLearnText(t.data(), static_cast<unsigned>(t.size()), i % 2 == 0), KZ_OK);
    }
    if (saveFails) {
      win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
        return op == "WriteFile" ? ERROR_DISK_FULL : 0;
      });
      ASSERT_EQ(KZFinishTraining(), KZ_FAILED);
      win::SetFileFault(nullptr);
    }
    ASSERT_EQ(EngineRules().capacity, 2000000u);
    ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
    EXPECT_EQ(EngineOpenBase()->Header().capacity, 1000u);
    ASSERT_EQ(KZCloseBase(), KZ_OK);
    EXPECT_EQ(ReadHost(DbFile(".kzn")).size(), 40000u);
  }
}

TEST_F(BaseFileTest, HandmadeBaseClassifiesAsWorkedOutByHand) {
  CopyFixture("tiny");
  ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
  float x = 0, y = 0;
  ASSERT_EQ(KZClassifyText("ab", 2, &x, &y), KZ_SPAM);
  // "ab": spam terms ln(3/4) + ln(2/3), non-spam ln(3/6) + ln(1/3).
  double s = std::log(0.5) / 2, h = std::log(1.0 / 6) / 2;
  double sigma = 1 / (std::exp(10 * (h - s)) + 1);
  EXPECT_NEAR(x, std::exp(s) * sigma, 1e-5);
  EXPECT_NEAR(y, std::exp(s) * (1 - sigma), 1e-5);
  // "ba": the spam count of "ba" is 0 under a parent below 15, so it backs off to "a".
  ASSERT_EQ(KZClassifyText("ba", 2, &x, &y), KZ_NOT_SPAM);
  s = std::log(3.0 / 16) / 2;
  h = std::log(1.0 / 3) / 2;
  sigma = 1 / (std::exp(10 * (s - h)) + 1);
  EXPECT_NEAR(y, std::exp(h) * sigma, 1e-5);
  EXPECT_NEAR(x, std::exp(h) * (1 - sigma), 1e-5);
}

// `passes` passes over `texts` synthetic texts of each class, spam first.
void LearnSynthetic(KZMnemora& base, int passes, unsigned texts) {
  for (int pass = 0; pass < passes; ++pass) {
    if (pass) base.NextPass();
    for (unsigned i = 0; i < texts; ++i) {
      for (bool spam : {true, false}) {
        kztest::LearnPrepared(base, kztest::SyntheticText(spam, i), spam);
      }
    }
  }
}

TEST_F(BaseFileTest, SavedFinishedBaseReopensWithTheSameVerdicts) {
  KZMnemora trained(kztest::SmallRules(200000, 2));
  LearnSynthetic(trained, 4, 30);
  trained.Finish();
  std::uint32_t live = trained.NodeCount();
  EXPECT_EQ(trained.Header().capacity, live);
  EXPECT_EQ(trained.NodeStore().FreeCount(), 0u);
  trained.Save(kDir, kBaseName);
  EXPECT_EQ(ReadHost(DbFile(".kzn")).size(), std::size_t{live} * kNodeBytes);
  std::vector<std::uint8_t> header = ReadHost(DbFile(".kzd"));
  EXPECT_EQ(U32(header, 16), live);
  EXPECT_EQ(header[156], 1);
  EXPECT_EQ(U16(header, 154), 4);
  EXPECT_EQ(U32(header, 8), 0u);
  std::vector<std::uint8_t> nodes = ReadHost(DbFile(".kzn"));
  EXPECT_EQ(U32(nodes, 28), live);  // root's slots in use
  EXPECT_EQ(U32(nodes, 12), 0u);    // root's free list
  for (std::uint32_t b = 0; b < 256; ++b) {
    ASSERT_EQ(U16(nodes, 40 * (b + 1) + 16), 1);
    ASSERT_EQ(nodes[40 * (b + 1) + 18], b);
  }

  KZMnemora reopened(kDir, kBaseName, 'w', KeepCapacity());
  for (unsigned i = 100; i < 110; ++i) {
    for (bool spam : {true, false}) {
      std::string t = kztest::SyntheticText(spam, i) + " meeting offer";
      KZPrepared p = PreprocessText(t.c_str(), static_cast<std::uint32_t>(t.size()));
      float x1, y1, x2, y2;
      bool v1 = trained.Classify(p.bytes.get(), p.length, &x1, &y1);
      bool v2 = reopened.Classify(p.bytes.get(), p.length, &x2, &y2);
      EXPECT_EQ(v1, v2);
      EXPECT_EQ(x1, x2);
      EXPECT_EQ(y1, y2);
    }
  }
}

// An opened base finds children among consecutive siblings by their symbols;
// every step must land where walking the lists lands, also where a list is
// not consecutive and for symbols no child has. A finished base has its lists
// consecutive; a base still growing has them scattered as they grew.
std::uint32_t ExpectStepsFollowTheLists(const KZNeurons& s, std::uint32_t used) {
  auto walk = [&s](std::uint32_t x, std::uint8_t b) {
    for (;; x = s.Node(x).suffix) {
      if (x == kRootNode) return std::uint32_t{b} + 1;
      for (std::uint32_t c = s.Node(x).firstChild; c != 0; c = s.Node(c).next) {
        if (s.Node(c).symbol == b) return c;
        if (s.Node(c).symbol > b) break;
      }
    }
  };
  std::uint32_t scattered = 0;  // nodes whose children are not consecutive records
  for (std::uint32_t x = 1; x < used; ++x) {
    for (std::uint32_t c = s.Node(x).firstChild; c != 0; c = s.Node(c).next) {
      if (s.Node(c).next != 0 && s.Node(c).next != c + 1) {
        ++scattered;
        break;
      }
    }
    for (unsigned b = 0; b < 256; ++b) {
      EXPECT_EQ(s.Step(x, static_cast<std::uint8_t>(b)), walk(x, static_cast<std::uint8_t>(b))) << x << " " << b;
    }
  }
  return scattered;
}

TEST_F(BaseFileTest, OpenedBaseStepsWhereTheListsLead) {
  KZMnemora trained(kztest::SmallRules(200000, 2));
  LearnSynthetic(trained, 4, 30);
  trained.Finish();
  trained.Save(kDir, kBaseName);
  {
    KZMnemora opened(kDir, kBaseName, 'w', KeepCapacity());
    ExpectStepsFollowTheLists(opened.NodeStore(), opened.NodeCount());
  }
  KZMnemora growing(kztest::SmallRules(200000, 2));
  LearnSynthetic(growing, 1, 40);
  growing.NodeStore().PrepareFrozen();
  EXPECT_GT(ExpectStepsFollowTheLists(growing.NodeStore(), growing.NodeCount()), 0u)
      << "every list consecutive: the walk that remains goes untested";
}

TEST_F(BaseFileTest, MissingFilesFailAndReleaseWhatWasMapped) {
  EXPECT_EQ(KZOpenBase(kDir), KZ_FAILED);
  CopyFixture("tiny");
  std::remove(DbFile(".kzn").c_str());
  EXPECT_EQ(KZOpenBase(kDir), KZ_FAILED);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
  EXPECT_EQ(EngineOpenBase(), nullptr);
  CopyFixture("tiny");
  std::remove(DbFile(".kzs").c_str());
  EXPECT_EQ(KZOpenBase(kDir), KZ_FAILED);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
  EXPECT_EQ(ReadHost(DbFile(".kzn")), ReadHost(Fixture(".kzn"))) << "the rejected base's node file grew";
  EXPECT_EQ(ReadHost(DbFile(".kzd")), ReadHost(Fixture(".kzd")));
}

struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>& header, std::vector<std::uint8_t>& nodes)> apply;
};

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b.at(at), &v, 4); }
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(&b.at(at), &v, 2); }
std::size_t Rec(std::uint32_t i, std::size_t field) { return 40 * std::size_t{i} + field; }

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedBaseTest : public kztest::EngineTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedBaseTest, OpenFailsCleanlyAndLeavesTheFilesAlone) {
  CopyFixture("tiny");
  std::vector<std::uint8_t> header = ReadHost(DbFile(".kzd"));
  std::vector<std::uint8_t> nodes = ReadHost(DbFile(".kzn"));
  GetParam().apply(header, nodes);
  WriteHost(DbFile(".kzd"), header);
  WriteHost(DbFile(".kzn"), nodes);
  std::vector<std::uint8_t> histogram = ReadHost(DbFile(".kzs"));
  EXPECT_EQ(KZOpenBase(kDir), KZ_FAILED);
  EXPECT_EQ(EngineOpenBase(), nullptr);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
  // A rejected base is left as it was: a short file is not padded, the node
  // file does not grow to the rules' capacity, nothing is written.
  EXPECT_EQ(ReadHost(DbFile(".kzd")), header);
  EXPECT_EQ(ReadHost(DbFile(".kzn")), nodes) << "node file of " << ReadHost(DbFile(".kzn")).size() << " bytes";
  EXPECT_EQ(ReadHost(DbFile(".kzs")), histogram);
  EXPECT_EQ(KZClassifyText("ab", 2, nullptr, nullptr), KZ_NO_BASE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedBaseTest,
    ::testing::Values(
        Damage{"short_header", [](auto& h, auto&) { h.resize(100); }},
        Damage{"empty_header", [](auto& h, auto&) { h.clear(); }},
        Damage{"not_frozen", [](auto& h, auto&) { h[156] = 0; }},
        Damage{"capacity_below_fixed_nodes", [](auto& h, auto&) { Put32(h, 16, 100); }},
        Damage{"capacity_beyond_32_bits", [](auto& h, auto&) { Put32(h, 16, 200000000); }},
        Damage{"capacity_beyond_node_file", [](auto& h, auto&) { Put32(h, 16, 300); }},
        Damage{"truncated_nodes", [](auto&, auto& n) { n.resize(5000); }},
        Damage{"empty_nodes", [](auto&, auto& n) { n.clear(); }},
        Damage{"slots_beyond_capacity", [](auto&, auto& n) { Put32(n, Rec(0, 28), 5000); }},
        Damage{"slots_below_fixed_nodes", [](auto&, auto& n) { Put32(n, Rec(0, 28), 10); }},
        Damage{"child_out_of_range", [](auto&, auto& n) { Put32(n, Rec(257, 8), 9999); }},
        Damage{"suffix_out_of_range", [](auto&, auto& n) { Put32(n, Rec(257, 4), 0xFFFFFFFF); }},
        Damage{"suffix_cycle", [](auto&, auto& n) { Put32(n, Rec(257, 4), 257); }},
        Damage{"child_cycle", [](auto&, auto& n) { Put32(n, Rec(257, 8), kA + 1u); }},
        Damage{"siblings_out_of_order", [](auto&, auto& n) { Put32(n, Rec(258, 12), 257); }},
        Damage{"sibling_loop", [](auto&, auto& n) { Put32(n, Rec(257, 12), 257); }},
        Damage{"fixed_node_moved", [](auto&, auto& n) { n[Rec(5, 18)] = 9; }},
        Damage{"fixed_node_deeper", [](auto&, auto& n) { Put16(n, Rec(5, 16), 3); }},
        Damage{"root_without_children", [](auto&, auto& n) { Put32(n, Rec(0, 8), 0); }},
        Damage{"spam_above_total", [](auto&, auto& n) { Put32(n, Rec(257, 32), 50); }},
        Damage{"suffix_list_out_of_range", [](auto&, auto& n) { Put32(n, Rec(257, 24), 260); }}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// Opening computes the histogram while it checks the nodes: the ".kzs" file
// must hold what computing it over the opened nodes gives, also when the open
// grows the node file. Counts changed in the files show up in it.
TEST_F(BaseFileTest, OpeningWritesTheHistogramOfTheNodes) {
  KZMnemora trained(kztest::SmallRules(200000, 2));
  LearnSynthetic(trained, 4, 30);
  trained.Finish();
  trained.Save(kDir, kBaseName);
  std::vector<std::uint8_t> nodes = ReadHost(DbFile(".kzn"));
  Put32(nodes, Rec(kFixedNodes + 5, 20), 777777);  // a total
  Put32(nodes, Rec(kFixedNodes + 5, 32), 1234);    // its spam count
  WriteHost(DbFile(".kzn"), nodes);
  WriteHost(DbFile(".kzs"), std::vector<std::uint8_t>(kHistBytes, 0xAB));
  for (std::uint32_t capacity : {0u, trained.NodeCount() + 5000}) {
    KZRules rules = KeepCapacity();
    rules.capacity = capacity;
    std::vector<std::uint8_t> computed;
    {
      KZMnemora opened(kDir, kBaseName, 'w', rules);
      std::vector<std::uint8_t> written = ReadHost(DbFile(".kzs"));
      opened.Histogram().Compute();
      computed = ReadHost(DbFile(".kzs"));
      EXPECT_EQ(written, computed) << "capacity " << capacity;
    }
    std::uint32_t depth = U16(nodes, Rec(kFixedNodes + 5, 16));
    EXPECT_GE(U32(computed, 12 * depth), 777777u);
    EXPECT_GE(U32(computed, 12 * depth + 4), 1234u);
  }
}

TEST_F(BaseFileTest, FileNameBuffer) {
  char buf[kFileNameBuffer];
  // dir + "/" + "filterdb" + ".kzd" + zero: 242 bytes of directory need exactly 256.
  std::string dir242(242, 'd');
  EXPECT_NO_THROW(BuildFileName(dir242.c_str(), kBaseName, kHeaderExt, buf, sizeof buf));
  EXPECT_EQ(std::strlen(buf), 255u);
  EXPECT_EQ(std::string(buf).substr(240), "dd/filterdb.kzd");
  std::string dir243(243, 'd');
  try {
    BuildFileName(dir243.c_str(), kBaseName, kHeaderExt, buf, sizeof buf);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Filename buffer size exceeded.");
  }
  // Opening: each directory holds a whole base, so only the names decide.
  // "C:\" and 239 letters are 242 bytes, whose names need exactly 256.
  std::string fits = std::string("C:\\") + std::string(239, 'd');
  std::string over = fits + "d";
  for (const std::string& dir : {fits, over}) {
    ASSERT_TRUE(win::CreateDirectoryTree(dir));
    for (const char* ext : {".kzd", ".kzn", ".kzs"}) {
      WriteHost(Host(dir) + "/filterdb" + ext, ReadHost(Fixture(ext)));
    }
  }
  EXPECT_EQ(KZOpenBase(fits.c_str()), KZ_OK);
  EXPECT_EQ(KZClassifyText("ab", 2, nullptr, nullptr), KZ_SPAM);
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  try {
    KZMnemora base(over.c_str(), kBaseName, 'w', KeepCapacity());
    ADD_FAILURE() << "a base opened whose names do not fit";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Filename buffer size exceeded.");
  }
  EXPECT_EQ(KZOpenBase(over.c_str()), KZ_FAILED);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
}

TEST_F(BaseFileTest, WriteWholeFileFailures) {
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "CreateFile" ? ERROR_ACCESS_DENIED : 0;
  });
  try {
    WriteWholeFile("C:\\DB\\x", "abc", 3);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not open file for write.");
  }
  win::SetFileFault([](std::string_view op, std::string_view) -> DWORD {
    return op == "WriteFile" ? ERROR_DISK_FULL : 0;
  });
  try {
    WriteWholeFile("C:\\DB\\x", "abc", 3);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Write failed");
  }
  win::SetFileFault(nullptr);
  WriteWholeFile("C:\\DB\\x", "abc", 3);
  EXPECT_EQ(ReadHost(root_ + "/DB/x").size(), 3u);
}

// Replacing the saved base by a new one. Whatever fails, and wherever the
// process is killed, the folder then opens as exactly the old base or exactly
// the new one, and holds nothing but the three base files.
enum class Opened { kOld, kNew, kBroken };
void PrintTo(Opened o, std::ostream* os) {
  *os << (o == Opened::kOld ? "the old base" : o == Opened::kNew ? "the new base" : "no base or a mixed one");
}

class ReplaceBaseTest : public kztest::EngineTest {
 protected:

  void SetUp() override {
    EngineTest::SetUp();
    TrainThroughCalls(0, 40);
    ASSERT_EQ(KZFinishTraining(), KZ_OK);
    old_ = Probe();
    ASSERT_EQ(KZCloseBase(), KZ_OK);
    oldFiles_ = kztest::SnapshotFolder(Db());
    // The new base learns other texts, so that it differs in size and scores.
    TrainThroughCalls(500, 25);
    EngineTrainingBase()->Finish();
    new_ = Probe(*EngineTrainingBase());
    ASSERT_NE(old_, new_);
    ASSERT_NE(ReadHost(DbFile(".kzn")).size(), std::size_t{EngineTrainingBase()->NodeCount()} * kNodeBytes);
  }

  std::string Db() const { return root_ + "/DB"; }

  static std::vector<std::string> Probes() {
    std::vector<std::string> texts;
    for (unsigned i = 0; i < 4; ++i) texts.push_back(kztest::SyntheticText(i % 2 == 0, 900 + i) + " offer meeting");
    return texts;
  }
  // The scores of the probes by the open base (NaN where it gives none).
  static std::vector<float> Probe() {
    std::vector<float> scores;
    for (const std::string& t : Probes()) {
      float x = NAN, y = NAN;
      if (KZClassifyText(t.data(), static_cast<unsigned>(t.size()), &x, &y) == KZ_FAILED) x = y = NAN;
      scores.insert(scores.end(), {x, y});
    }
    return scores;
  }
  static std::vector<float> Probe(const KZMnemora& base) {
    std::vector<float> scores;
    for (const std::string& t : Probes()) {
      KZPrepared p = PreprocessText(t.data(), static_cast<std::uint32_t>(t.size()));
      float x, y;
      base.Classify(p.bytes.get(), p.length, &x, &y);
      scores.insert(scores.end(), {x, y});
    }
    return scores;
  }

  // Opens the folder's base and tells which it is; leaves it open.
  Opened OpenAndJudge(const std::string& what) {
    Opened result = Opened::kBroken;
    if (KZOpenBase(kDir) == KZ_OK) {
      std::vector<float> scores = Probe();
      if (scores == old_) result = Opened::kOld;
      if (scores == new_) result = Opened::kNew;
    }
    for (const auto& [name, bytes] : kztest::SnapshotFolder(Db())) {
      EXPECT_TRUE(name == "filterdb.kzd" || name == "filterdb.kzn" || name == "filterdb.kzs")
          << name << " left behind " << what;
    }
    EXPECT_NE(result, Opened::kBroken) << what;
    return result;
  }

  // The old base in the folder and open, the finished new base in training.
  void BackToTheOldBase() {
    ASSERT_EQ(KZCloseBase(), KZ_OK);
    kztest::RestoreFolder(Db(), oldFiles_);
    ASSERT_EQ(KZOpenBase(kDir), KZ_OK);
    ASSERT_EQ(Probe(), old_);
    ASSERT_NE(EngineTrainingBase(), nullptr);
  }

  std::vector<float> old_, new_;
  kztest::FolderSnapshot oldFiles_;
};

struct ReplaceFault {
  const char* name;
  const char* operation;  // the failing file operation
  const char* file;       // on this file of the folder
  KZResult finished;
  bool opensNew;          // the next open finds the new base, else the old
};

void PrintTo(const ReplaceFault& f, std::ostream* os) { *os << f.name; }

class ReplaceFaultTest : public ReplaceBaseTest, public ::testing::WithParamInterface<ReplaceFault> {};

TEST_P(ReplaceFaultTest, FailureLeavesTheOldBaseOrTheNewForTheNextOpen) {
  const ReplaceFault& f = GetParam();
  BackToTheOldBase();
  std::string target = "/" + std::string(f.file);
  win::SetFileFault([&](std::string_view op, std::string_view path) -> DWORD {
    bool hit = op == f.operation && path.size() >= target.size() &&
               path.substr(path.size() - target.size()) == target;
    return hit ? ERROR_ACCESS_DENIED : 0;
  });
  EXPECT_EQ(KZFinishTraining(), f.finished);
  win::SetFileFault(nullptr);
  if (f.finished != KZ_OK) {
    EXPECT_NE(EngineTrainingBase(), nullptr) << "a failed save keeps the training base";
  }
  ASSERT_EQ(KZCloseBase(), KZ_OK);
  EXPECT_EQ(OpenAndJudge(f.name), f.opensNew ? Opened::kNew : Opened::kOld);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReplaceFaultTest,
    ::testing::Values(ReplaceFault{"marker_write", "WriteFile", "filterdb.kzc.tmp", KZ_FAILED, false},
                      ReplaceFault{"marker_rename", "MoveFileEx", "filterdb.kzc.tmp", KZ_FAILED, false},
                      // The marker has its name but the folder's entry may not be
                      // on disk: finishing fails, and the next open completes it.
                      ReplaceFault{"marker_folder_flush", "FlushFolder", "DB", KZ_FAILED, true},
                      ReplaceFault{"node_rename", "MoveFileEx", "filterdb.kzn.tmp", KZ_FAILED, false},
                      ReplaceFault{"histogram_rename", "MoveFileEx", "filterdb.kzs.tmp", KZ_FAILED, true},
                      ReplaceFault{"header_rename", "MoveFileEx", "filterdb.kzd.tmp", KZ_FAILED, true},
                      ReplaceFault{"marker_removal", "DeleteFile", "filterdb.kzc", KZ_OK, true}),
    [](const ::testing::TestParamInfo<ReplaceFault>& info) { return std::string(info.param.name); });

TEST_F(ReplaceBaseTest, KillAtEachStepLeavesTheOldBaseOrTheNew) {
  std::map<Opened, int> seen;
  std::vector<kztest::FolderSnapshot> interrupted;  // commits a kill left half done
  for (int step = 1;; ++step) {
    ASSERT_LT(step, 300) << "the save never ran to its end";
    BackToTheOldBase();
    bool killed = kztest::RunInChildKilledAtFileStep(step, [] { KZFinishTraining(); });
    kztest::FolderSnapshot left = kztest::SnapshotFolder(Db());
    if (left.count("filterdb.kzc")) interrupted.push_back(left);
    ASSERT_EQ(KZCloseBase(), KZ_OK);
    Opened o = OpenAndJudge("after a kill before file step " + std::to_string(step));
    if (!killed) {
      EXPECT_EQ(o, Opened::kNew) << "the save that ran to its end";
      break;
    }
    ++seen[o];
  }
  EXPECT_GT(seen[Opened::kOld], 0);
  EXPECT_GT(seen[Opened::kNew], 0);
  ASSERT_FALSE(interrupted.empty());
  // The open that completes an interrupted commit may itself be killed.
  for (const kztest::FolderSnapshot& state : interrupted) {
    for (int step = 1;; ++step) {
      ASSERT_LT(step, 300);
      ASSERT_EQ(KZCloseBase(), KZ_OK);
      kztest::RestoreFolder(Db(), state);
      bool killed = kztest::RunInChildKilledAtFileStep(step, [] { KZOpenBase(kDir); });
      EXPECT_EQ(OpenAndJudge("after a kill of the open before file step " + std::to_string(step)), Opened::kNew);
      if (!killed) break;
    }
  }
}

// A mark staged beside the new files gets its name exactly when the new base
// is the one the folder holds, whichever file step a kill interrupts, and
// whichever step a failure stops.
TEST_F(ReplaceBaseTest, StagedMarkIsNamedExactlyWhenTheNewBaseStands) {
  const std::string staged = Db() + "/filterdb.unverified.tmp";
  const std::string named = Db() + "/filterdb.unverified";
  // Opens the folder's base, says whether the mark has its name, and clears both
  // names for the judge, which expects the three files alone.
  auto openWithMark = [&](const std::string& what) {
    EXPECT_EQ(KZOpenBase(kDir), KZ_OK) << what;
    bool isNamed = ::access(named.c_str(), F_OK) == 0;
    EXPECT_EQ(KZCloseBase(), KZ_OK);
    std::remove(staged.c_str());
    std::remove(named.c_str());
    return isNamed;
  };
  std::map<Opened, int> seen;
  for (int step = 1;; ++step) {
    ASSERT_LT(step, 300) << "the save never ran to its end";
    BackToTheOldBase();
    WriteHost(staged, {});
    bool killed = kztest::RunInChildKilledAtFileStep(step, [] { KZFinishTraining(); });
    ASSERT_EQ(KZCloseBase(), KZ_OK);
    const std::string what = "after a kill before file step " + std::to_string(step);
    bool isNamed = openWithMark(what);
    Opened o = OpenAndJudge(what);
    EXPECT_EQ(isNamed, o == Opened::kNew) << what;
    if (!killed) break;
    ++seen[o];
  }
  EXPECT_GT(seen[Opened::kOld], 0);
  EXPECT_GT(seen[Opened::kNew], 0);
  for (const char* file : {"filterdb.kzc.tmp", "filterdb.kzn.tmp", "filterdb.kzs.tmp", "filterdb.unverified.tmp"}) {
    BackToTheOldBase();
    WriteHost(staged, {});
    const std::string target = std::string("/") + file;
    win::SetFileFault([&](std::string_view op, std::string_view path) -> DWORD {
      return op == "MoveFileEx" && path.ends_with(target) ? ERROR_ACCESS_DENIED : 0;
    });
    EXPECT_EQ(KZFinishTraining(), KZ_FAILED) << file;
    win::SetFileFault(nullptr);
    ASSERT_EQ(KZCloseBase(), KZ_OK);
    const std::string what = std::string("after a failed rename of ") + file;
    bool isNamed = openWithMark(what);
    EXPECT_EQ(isNamed, OpenAndJudge(what) == Opened::kNew) << what;
  }
}

// The marker is written only once the temporary files are whole; should they
// be found short all the same, the old base stays.
TEST_F(ReplaceBaseTest, InterruptedCommitWithShortTemporariesRollsBack) {
  struct Case {
    const char* name;
    const char* shortened;  // nullptr: all whole
    bool opensNew;
  };
  for (const Case& c : {Case{"whole", nullptr, true}, Case{"short_nodes", "filterdb.kzn.tmp", false},
                        Case{"short_header", "filterdb.kzd.tmp", false},
                        Case{"short_histogram", "filterdb.kzs.tmp", false}}) {
    BackToTheOldBase();
    ASSERT_EQ(KZCloseBase(), KZ_OK);
    SaveTempBaseFiles(*EngineTrainingBase(), kDir);
    if (c.shortened) {
      std::vector<std::uint8_t> bytes = ReadHost(Db() + "/" + c.shortened);
      bytes.resize(bytes.size() - 1);
      WriteHost(Db() + "/" + c.shortened, bytes);
    }
    WriteHost(Db() + "/filterdb.kzc", {});
    EXPECT_EQ(OpenAndJudge(c.name), c.opensNew ? Opened::kNew : Opened::kOld) << c.name;
  }
}

// Inputs the fuzzer once found troublesome open cleanly or fail cleanly.
TEST_F(BaseFileTest, FuzzRegressions) {
  std::string dir = std::string(QV_TESTDATA_DIR) + "/engine/fuzz_regressions";
  DIR* d = ::opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  int count = 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::vector<std::uint8_t> blob = ReadHost(dir + "/" + e->d_name);
    int r = OpenBaseFromBlob(blob.data(), blob.size(), root_ + "/DB", kDir);
    EXPECT_TRUE(r == KZ_OK || r == KZ_FAILED) << e->d_name;
    EXPECT_EQ(KZFilemap::HeldCount(), 0u) << e->d_name;
    ++count;
  }
  ::closedir(d);
  std::vector<std::uint8_t> seed = ReadHost(std::string(QV_TESTDATA_DIR) + "/engine/fuzz_seeds/tiny.bin");
  EXPECT_EQ(OpenBaseFromBlob(seed.data(), seed.size(), root_ + "/DB", kDir), KZ_OK);
}

}  // namespace
