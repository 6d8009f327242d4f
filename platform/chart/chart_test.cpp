#include "platform/chart/chart.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"
#include "platform/vcl/scripted_user.h"

namespace chart {
namespace {

using vcl::TRect;

std::string ArtifactPath(const std::string& name) {
  const char* dir = std::getenv("QV_ARTIFACT_DIR");
  std::filesystem::path base = dir ? dir : std::filesystem::temp_directory_path().string();
  std::filesystem::create_directories(base);
  return (base / name).string();
}

void Mouse(QWidget* w, QEvent::Type type, int x, int y, Qt::MouseButtons held) {
  QPointF p(x, y);
  QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void ClickAt(QWidget* w, int x, int y) {
  Mouse(w, QEvent::MouseButtonPress, x, y, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, x, y, Qt::NoButton);
}

class ChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::TApplication::Ensure();
    form = std::make_unique<vcl::TForm>();
    form->ClientWidth = 700;
    form->ClientHeight = 560;
    chart = form->Add<TChart>();
    chart->SetBounds(0, 0, 700, 560);
    chart->Legend.Visible = false;
    chart->Title.Visible = false;
    chart->BackWall.Transparent = true;
    for (TChartAxis* axis : {chart->BottomAxis, chart->LeftAxis}) {
      axis->SetMinMax(0, 1);
      axis->Increment = 0.1;
      axis->Grid.Style = psSolid;
      axis->MinorGrid.Visible = true;
      axis->MinorGrid.Color = vcl::clGray;
      axis->MinorTickCount = 4;
      axis->Axis.Visible = false;
    }
    chart->BottomAxis->Title.Caption = u"Spam";
    chart->LeftAxis->Title.Caption = u"Non Spam";
    chart->LeftAxis->Title.Font.Name = u"Verdana";
    chart->LeftAxis->Title.Font.Style = vcl::fsBold;
  }
  std::unique_ptr<vcl::TForm> form;
  TChart* chart = nullptr;
};

TEST_F(ChartTest, ValuesMapToPixelsAndBack) {
  TRect plot = chart->ChartRect();
  EXPECT_GT(plot.Width(), 500);
  EXPECT_GT(plot.Height(), 400);
  TPointSeries* s = chart->AddSeries<TPointSeries>();
  EXPECT_EQ(s->CalcXPosValue(0.0), plot.Left);
  EXPECT_EQ(s->CalcXPosValue(1.0), plot.Right);
  EXPECT_EQ(s->CalcYPosValue(0.0), plot.Bottom);
  EXPECT_EQ(s->CalcYPosValue(1.0), plot.Top);
  EXPECT_EQ(chart->LeftAxis->IAxisSize(), plot.Height());
  for (double v : {0.0, 0.1, 0.25, 0.5, 0.73, 0.99, 1.0}) {
    int px = s->CalcXPosValue(v), py = s->CalcYPosValue(v);
    // Back from pixels: within one pixel's worth of value.
    EXPECT_NEAR(s->XScreenToValue(px), v, 1.0 / plot.Width()) << v;
    EXPECT_NEAR(s->YScreenToValue(py), v, 1.0 / plot.Height()) << v;
    EXPECT_EQ(s->CalcXPosValue(s->XScreenToValue(px)), px);
    EXPECT_EQ(s->CalcYPosValue(s->YScreenToValue(py)), py);
  }
}

TEST_F(ChartTest, RenderedPointHasItsSeriesColourAtItsMappedPixel) {
  TPointSeries* spam = chart->AddSeries<TPointSeries>();
  spam->SeriesColor = vcl::RGB(128, 0, 64);
  spam->XValues->Order = loNone;
  spam->AddXY(0.3, 0.6);
  TLineSeries* threshold = chart->AddSeries<TLineSeries>();
  threshold->SeriesColor = vcl::clFuchsia;
  threshold->AddXY(0, -0.02);
  threshold->AddXY(1, 0.88);
  std::string path = ArtifactPath("chart_points.png");
  ASSERT_TRUE(chart->SaveToPng(path));
  QImage img(QString::fromStdString(path));
  ASSERT_EQ(img.size(), QSize(700, 560));
  EXPECT_EQ(QColor(img.pixel(spam->CalcXPos(0), spam->CalcYPos(0))), QColor(128, 0, 64));
  int x = threshold->CalcXPosValue(0.5);
  int y = threshold->CalcYPosValue(0.5 * 0.9 - 0.02);
  bool onLine = false;
  for (int dy = -1; dy <= 1; ++dy) onLine = onLine || QColor(img.pixel(x, y + dy)) == QColor(255, 0, 255);
  EXPECT_TRUE(onLine);
  // The same picture on screen: the widget grabs alike.
  QImage shot = chart->Widget()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(spam->CalcXPos(0), spam->CalcYPos(0))), QColor(128, 0, 64));
}

TEST_F(ChartTest, PointsKeepTheOrderTheirListAsksFor) {
  TPointSeries* sorted = chart->AddSeries<TPointSeries>();
  TPointSeries* asAdded = chart->AddSeries<TPointSeries>();
  asAdded->XValues->Order = loNone;
  for (double x : {0.5, 0.1, 0.9}) {
    sorted->AddXY(x, 0.5);
    asAdded->AddXY(x, 0.5);
  }
  EXPECT_EQ(sorted->XValue(0), 0.1);
  EXPECT_EQ(asAdded->XValue(0), 0.5);
  EXPECT_EQ(asAdded->XValue(2), 0.9);
  asAdded->Delete(1);
  EXPECT_EQ(asAdded->Count(), 2);
  EXPECT_EQ(asAdded->XValue(1), 0.9);
}

TEST_F(ChartTest, ClickedFindsThePointUnderTheMouse) {
  TPointSeries* s = chart->AddSeries<TPointSeries>();
  s->XValues->Order = loNone;
  s->Pointer->HorizSize = 3;
  s->Pointer->VertSize = 3;
  s->AddXY(0.2, 0.2);
  s->AddXY(0.6, 0.4);
  int x = s->CalcXPos(1), y = s->CalcYPos(1);
  struct Case {
    int dx, dy, index;
  };
  for (Case c : {Case{0, 0, 1}, Case{3, 3, 1}, Case{-3, 2, 1}, Case{4, 0, -1}, Case{0, -4, -1}}) {
    EXPECT_EQ(s->Clicked(x + c.dx, y + c.dy), c.index) << c.dx << "," << c.dy;
  }
  s->Active = false;
  EXPECT_EQ(s->Clicked(x, y), -1);
  TLineSeries* line = chart->AddSeries<TLineSeries>();
  line->AddXY(0, 0);
  line->AddXY(1, 1);
  int mx = line->CalcXPosValue(0.5), my = line->CalcYPosValue(0.5);
  EXPECT_EQ(line->Clicked(mx, my + 2), 0);
  EXPECT_EQ(line->Clicked(mx, my + 20), -1);
}

TEST_F(ChartTest, MouseEventsComeInOrder) {
  TPointSeries* under = chart->AddSeries<TPointSeries>();
  TPointSeries* over = chart->AddSeries<TPointSeries>();
  under->AddXY(0.5, 0.5);
  over->AddXY(0.5, 0.5);
  std::vector<std::string> events;
  chart->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { events.push_back("down"); };
  under->OnClick = [&](TChartSeries*, int, vcl::TMouseButton, vcl::TShiftState, int, int) { events.push_back("under"); };
  over->OnClick = [&](TChartSeries* s, int index, vcl::TMouseButton, vcl::TShiftState, int, int) {
    EXPECT_EQ(s, over);
    EXPECT_EQ(index, 0);
    events.push_back("series");
  };
  chart->OnClickSeries = [&](TChart*, TChartSeries* s, int, vcl::TMouseButton, vcl::TShiftState, int, int) {
    EXPECT_EQ(s, over);
    events.push_back("clickseries");
  };
  chart->OnClick = [&](vcl::TObject*) { events.push_back("click"); };
  chart->OnMouseUp = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { events.push_back("up"); };
  ClickAt(chart->Widget(), over->CalcXPos(0), over->CalcYPos(0));
  EXPECT_EQ(events, (std::vector<std::string>{"down", "series", "clickseries", "click", "up"}));
  events.clear();
  ClickAt(chart->Widget(), 5, 5);  // empty area: no series events
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "up"}));
}

TEST_F(ChartTest, DoubleClickReachesTheSeriesUnderTheMouse) {
  TPointSeries* s = chart->AddSeries<TPointSeries>();
  s->AddXY(0.5, 0.5);
  std::vector<std::string> events;
  s->OnDblClick = [&](TChartSeries*, int index, vcl::TMouseButton, vcl::TShiftState, int, int) {
    EXPECT_EQ(index, 0);
    events.push_back("series dbl");
  };
  chart->OnDblClick = [&](vcl::TObject*) { events.push_back("chart dbl"); };
  chart->OnClick = [&](vcl::TObject*) { events.push_back("click"); };
  chart->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState shift, int, int) {
    events.push_back(shift & vcl::ssDouble ? "down double" : "down");
  };
  QWidget* w = chart->Widget();
  int x = s->CalcXPos(0), y = s->CalcYPos(0);
  ClickAt(w, x, y);
  Mouse(w, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, x, y, Qt::NoButton);
  EXPECT_EQ(events, (std::vector<std::string>{"down", "click", "down double", "series dbl", "chart dbl"}));
}

TEST_F(ChartTest, DragZoomsAndDragBackUndoes) {
  QWidget* w = chart->Widget();
  int x0 = chart->BottomAxis->CalcPosValue(0.2), x1 = chart->BottomAxis->CalcPosValue(0.6);
  int y0 = chart->LeftAxis->CalcPosValue(0.8), y1 = chart->LeftAxis->CalcPosValue(0.4);
  Mouse(w, QEvent::MouseButtonPress, x0, y0, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, x1, y1, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, x1, y1, Qt::NoButton);
  EXPECT_TRUE(chart->Zoomed());
  EXPECT_NEAR(chart->BottomAxis->Minimum, 0.2, 0.005);
  EXPECT_NEAR(chart->BottomAxis->Maximum, 0.6, 0.005);
  EXPECT_NEAR(chart->LeftAxis->Minimum, 0.4, 0.005);
  EXPECT_NEAR(chart->LeftAxis->Maximum, 0.8, 0.005);
  Mouse(w, QEvent::MouseButtonPress, x1, y1, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, x0, y0, Qt::NoButton);
  EXPECT_FALSE(chart->Zoomed());
  EXPECT_EQ(chart->BottomAxis->Minimum, 0);
  EXPECT_EQ(chart->LeftAxis->Maximum, 1);
}

TEST_F(ChartTest, ZoomSwitchedOffInMouseDownStopsTheDragZoom) {
  chart->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) { chart->Zoom.Allow = false; };
  QWidget* w = chart->Widget();
  Mouse(w, QEvent::MouseButtonPress, 100, 100, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, 300, 300, Qt::NoButton);
  EXPECT_FALSE(chart->Zoomed());
  EXPECT_EQ(chart->BottomAxis->Maximum, 1);
}

TEST_F(ChartTest, AutomaticAxesFollowTheDataAsItChanges) {
  chart->BottomAxis->Automatic = true;
  TPointSeries* s = chart->AddSeries<TPointSeries>();
  s->AddXY(2, 0.5);
  s->AddXY(4, 0.5);
  EXPECT_EQ(s->CalcXPosValue(2), chart->ChartRect().Left);
  EXPECT_EQ(s->CalcXPosValue(4), chart->ChartRect().Right);
  s->AddXY(6, 0.5);  // the range, and with it the mapping, moves at once
  EXPECT_EQ(s->CalcXPosValue(6), chart->ChartRect().Right);
  EXPECT_EQ(s->CalcXPosValue(4), (chart->ChartRect().Left + chart->ChartRect().Right) / 2);
  s->Clear();
  EXPECT_EQ(chart->BottomAxis->RangeMax(), chart->BottomAxis->Maximum);
}

TEST_F(ChartTest, PlotAreaFollowsTheSizeOfTheChart) {
  TRect before = chart->ChartRect();
  chart->Width = chart->Width + 100;
  TRect after = chart->ChartRect();
  EXPECT_EQ(after.Left, before.Left);
  EXPECT_EQ(after.Right, before.Right + 100);
  form->ClientHeight = 660;  // not anchored: the chart keeps its size
  EXPECT_EQ(chart->ChartRect().Bottom, after.Bottom);
  chart->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight | vcl::akBottom;
  form->ClientHeight = 760;
  EXPECT_EQ(chart->ChartRect().Bottom, after.Bottom + 100);
}

// The way a window drags a handle point: find it on mouse down, follow the
// mouse with zoom off, stop on mouse up.
TEST_F(ChartTest, AHandleCanBeDraggedWithZoomOff) {
  TPointSeries* handle = chart->AddSeries<TPointSeries>();
  handle->Pointer->Style = psCircle;
  handle->AddXY(0.99, 0.871);
  int dragIndex = -1, startY = 0;
  double startValue = 0;
  chart->OnMouseDown = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int x, int y) {
    dragIndex = handle->Clicked(x, y);
    if (dragIndex < 0) return;
    chart->Zoom.Allow = false;
    startY = y;
    startValue = handle->YValue(0);
  };
  chart->OnMouseMove = [&](vcl::TObject*, vcl::TShiftState, int, int y) {
    if (dragIndex != 0) return;
    double v = startValue - double(y - startY) / chart->LeftAxis->IAxisSize();
    handle->SetYValue(0, std::max(std::min(v, 0.99), 0.0099));
  };
  chart->OnMouseUp = [&](vcl::TObject*, vcl::TMouseButton, vcl::TShiftState, int, int) {
    if (dragIndex >= 0) chart->Zoom.Allow = true;
    dragIndex = -1;
  };
  form->Show();
  vcl::ScriptedUser user;
  int x = handle->CalcXPos(0), y = handle->CalcYPos(0);
  EXPECT_TRUE(user.MouseDown(chart, x, y));
  EXPECT_EQ(dragIndex, 0);
  EXPECT_TRUE(user.MouseMove(chart, x, y - 1000));  // far above: stops at the clamp
  EXPECT_DOUBLE_EQ(handle->YValue(0), 0.99);
  EXPECT_TRUE(user.MouseMove(chart, x, y + chart->LeftAxis->IAxisSize() / 2));
  EXPECT_NEAR(handle->YValue(0), 0.371, 0.002);
  EXPECT_TRUE(user.MouseUp(chart, x, y));
  EXPECT_FALSE(chart->Zoomed());  // the drag was no zoom
  EXPECT_TRUE(chart->Zoom.Allow);
  EXPECT_TRUE(user.Problems().empty());
  form->Hide();
}

TEST_F(ChartTest, AxisLabelsUseTheValueFormat) {
  struct Case {
    double v;
    const char* text;
  };
  for (Case c : {Case{0, "0.0"}, Case{0.1, "0.1"}, Case{0.25, "0.25"}, Case{1, "1.0"}, Case{0.3 - 0.2, "0.1"}}) {
    EXPECT_EQ(chart->BottomAxis->FormatValue(c.v), c.text);
  }
}

}  // namespace
}  // namespace chart
