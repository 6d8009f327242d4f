#include "engine/kz_base_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <functional>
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

KZRules TrainingRules() {
  KZRules r;
  r.capacity = 200000;
  r.headerThreshold = 2;
  r.nodeThreshold = 2;
  return r;
}

// `passes` passes over `texts` synthetic texts of each class, spam first.
void LearnSynthetic(KZMnemora& base, int passes, unsigned texts) {
  for (int pass = 0; pass < passes; ++pass) {
    if (pass) base.NextPass();
    for (unsigned i = 0; i < texts; ++i) {
      for (bool spam : {true, false}) {
        std::string t = kztest::SyntheticText(spam, i);
        KZPrepared p = PreprocessText(t.c_str(), static_cast<std::uint32_t>(t.size()));
        base.Learn(p.bytes.get(), p.length, spam, false);
      }
    }
  }
}

TEST_F(BaseFileTest, SavedFinishedBaseReopensWithTheSameVerdicts) {
  KZMnemora trained(TrainingRules());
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
  KZMnemora trained(TrainingRules());
  LearnSynthetic(trained, 4, 30);
  trained.Finish();
  trained.Save(kDir, kBaseName);
  {
    KZMnemora opened(kDir, kBaseName, 'w', KeepCapacity());
    ExpectStepsFollowTheLists(opened.NodeStore(), opened.NodeCount());
  }
  KZMnemora growing(TrainingRules());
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
}

struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>& header, std::vector<std::uint8_t>& nodes)> apply;
};

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) { std::memcpy(&b.at(at), &v, 4); }
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) { std::memcpy(&b.at(at), &v, 2); }
std::size_t Rec(std::uint32_t i, std::size_t field) { return 40 * std::size_t{i} + field; }

class DamagedBaseTest : public kztest::EngineTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedBaseTest, OpenFailsCleanlyAndLeavesTheFilesAlone) {
  CopyFixture("tiny");
  std::vector<std::uint8_t> header = ReadHost(DbFile(".kzd"));
  std::vector<std::uint8_t> nodes = ReadHost(DbFile(".kzn"));
  GetParam().apply(header, nodes);
  WriteHost(DbFile(".kzd"), header);
  WriteHost(DbFile(".kzn"), nodes);
  EXPECT_EQ(KZOpenBase(kDir), KZ_FAILED);
  EXPECT_EQ(EngineOpenBase(), nullptr);
  EXPECT_EQ(KZFilemap::HeldCount(), 0u);
  EXPECT_EQ(ReadHost(DbFile(".kzd")).size(), header.size());  // a short header is not padded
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
  EXPECT_EQ(KZOpenBase(("C:\\" + std::string(240, 'd')).c_str()), KZ_FAILED);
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
