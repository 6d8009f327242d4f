// The graph of a fixture log rendered to PNG: each class's point and the
// threshold line in their colours at their mapped pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "graph/graph_window_test_support.h"

namespace {

using graph_test::ArtifactPath;
using graph_test::GraphWindowTest;

// Rendering runs on Qt's own worker threads; the load here is synchronous so
// that this test holds no thread of ours.
TEST_F(GraphWindowTest, FixtureRendersPointsAndLineInTheirColours) {
  drive_.Write([] {
    std::ifstream in(std::string(QV_TESTDATA_DIR) + "/graph/fixture_log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }());
  TfrmGraph& w = Window("FIXTURESTORE");
  w.GenerateGraphNodeList(true);
  w.DrawThreshold();
  const std::string path = ArtifactPath("graph_fixture.png");
  ASSERT_TRUE(w.Chart1->SaveToPng(path));
  EXPECT_TRUE(w.GrabToPng(ArtifactPath("graph_window.png")));
  vcl::TBitmap png;
  ASSERT_TRUE(png.LoadFromFile(path));
  auto at = [&png](chart::TChartSeries* s, int i) {
    return vcl::ColorToRGB(png.Canvas->GetPixel(s->CalcXPos(i), s->CalcYPos(i)));
  };
  EXPECT_EQ(at(w.Series1, 0), vcl::RGB(128, 0, 64));
  EXPECT_EQ(at(w.Series2, 0), vcl::clGreen);
  EXPECT_EQ(at(w.Series3, 0), vcl::clRed);
  EXPECT_EQ(at(w.Series4, 0), vcl::clLime);
  EXPECT_EQ(at(w.Series5, 0), vcl::RGB(128, 128, 255));
  EXPECT_EQ(at(w.Series6, 0), vcl::clYellow);
  EXPECT_EQ(at(w.Series12, 0), vcl::clWhite);
  // The threshold line at x = 0.5, well away from every point.
  int x = w.Series7->CalcXPosValue(0.5);
  int y = w.Series7->CalcYPosValue(0.5 * 0.9 - 0.02);
  bool fuchsia = false;
  for (int dy = -1; dy <= 1; ++dy) fuchsia |= vcl::ColorToRGB(png.Canvas->GetPixel(x, y + dy)) == vcl::clFuchsia;
  EXPECT_TRUE(fuchsia);
}

}  // namespace
