// The chart control: series of points and lines over a bottom and a left
// axis, drawn with real painting on screen and into PNG files.
//
// Value-to-pixel mapping: the plot area (ChartRect) spans each axis from its
// Minimum to its Maximum; an axis maps value v to
//   IStartPos + round((v - Minimum) * IAxisSize / (Maximum - Minimum))
// (the left axis counts upwards from IEndPos), and CalcPosPoint maps back.
//
// Mouse events on the chart, in order: OnMouseDown; then, when a point of a
// series lies under the mouse (the last-added series first), that series'
// OnClick and the chart's OnClickSeries; on release the chart's OnClick, then
// OnMouseUp. The second press of a double click reports OnMouseDown (with
// ssDouble), OnDblClick of the series under the mouse, then the chart's
// OnDblClick; its release is no click. With Zoom.Allow a drag to the lower right zooms
// into the dragged rectangle, a drag to the upper left undoes the zoom.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

class QPainter;

namespace chart {

using vcl::TColor;

class TChart;
class TChartSeries;

using TPenStyle = int;
inline constexpr TPenStyle psSolid = 0;
inline constexpr TPenStyle psDot = 2;

struct TChartPen {
  bool Visible = true;
  TColor Color = vcl::clGray;
  TPenStyle Style = psSolid;
  int Width = 1;
};

struct TChartAxisTitle {
  std::u16string Caption;
  vcl::TFont Font;
};

class TChartAxis {
 public:
  TChartAxis(TChart* chart, bool horizontal, bool otherSide);
  TChartAxis(const TChartAxis&) = delete;
  TChartAxis& operator=(const TChartAxis&) = delete;

  // Automatic axes take the range of the series' values.
  bool Automatic = true;
  double Minimum = 0;
  double Maximum = 1;
  double Increment = 0;  // 0: about ten labels
  std::string AxisValuesFormat = "0.0#";
  bool Visible = true;   // labels, ticks and grid
  TChartPen Axis;        // the axis line
  TChartPen Grid;
  TChartPen MinorGrid{false, vcl::clGray, psDot, 1};
  int MinorTickCount = 3;
  TChartAxisTitle Title;

  void SetMinMax(double minimum, double maximum);
  bool Horizontal() const { return horizontal_; }
  bool OtherSide() const { return otherSide_; }

  // Pixel positions along the axis in the chart's client coordinates.
  int IStartPos() const;
  int IEndPos() const;
  int IAxisSize() const { return IEndPos() - IStartPos(); }
  int CalcPosValue(double value) const;
  double CalcPosPoint(int position) const;

  // The range in force (the series' range for an automatic axis).
  double RangeMin() const;
  double RangeMax() const;
  // A value as its label shows it ("0.0#": one to two decimals).
  std::string FormatValue(double value) const;

 private:
  void Range(double& lo, double& hi) const;
  TChart* chart_;
  bool horizontal_;
  bool otherSide_;
  mutable std::uint64_t rangeVersion_ = ~std::uint64_t{0};
  mutable double rangeLo_ = 0, rangeHi_ = 0;
};

using TSeriesPointerStyle = int;
inline constexpr TSeriesPointerStyle psRectangle = 0;
inline constexpr TSeriesPointerStyle psCircle = 1;
inline constexpr TSeriesPointerStyle psTriangle = 2;
inline constexpr TSeriesPointerStyle psDiamond = 3;

// A series' point marker, drawn in the series' colour with a pen around it.
// HorizSize and VertSize are half sizes: a marker spans 2·size + 1 pixels.
struct TSeriesPointer {
  bool Visible = true;
  TSeriesPointerStyle Style = psRectangle;
  int HorizSize = 3;
  int VertSize = 3;
  TChartPen Pen{true, vcl::clBlack, psSolid, 1};
};

using TChartListOrder = int;
inline constexpr TChartListOrder loNone = 0;
inline constexpr TChartListOrder loAscending = 1;
inline constexpr TChartListOrder loDescending = 2;

struct TChartValueList {
  TChartListOrder Order = loNone;
};

inline constexpr TColor clTeeColor = 0x1FFFFFFE;  // a point takes its series' colour

using TSeriesClickEvent = std::function<void(TChartSeries* Sender, int ValueIndex, vcl::TMouseButton Button,
                                             vcl::TShiftState Shift, int X, int Y)>;

class TChartSeries : public vcl::TComponent {
 public:
  ~TChartSeries() override;

  std::u16string Title;
  TColor SeriesColor = vcl::clRed;
  bool ShowInLegend = true;
  bool Active = true;
  TSeriesPointer* const Pointer;
  TChartValueList* const XValues;  // loAscending: AddXY keeps the points sorted by x
  TChartValueList* const YValues;
  TSeriesClickEvent OnClick;
  TSeriesClickEvent OnDblClick;

  // Adds a point; returns its index.
  int AddXY(double x, double y, std::u16string_view label = u"", TColor color = clTeeColor);
  void Clear();
  void Delete(int index);
  int Count() const { return static_cast<int>(points_.size()); }
  double XValue(int index) const;
  double YValue(int index) const;
  void SetXValue(int index, double value);
  void SetYValue(int index, double value);
  TColor ValueColor(int index) const;

  int CalcXPos(int index) const;
  int CalcYPos(int index) const;
  int CalcXPosValue(double value) const;
  int CalcYPosValue(double value) const;
  double XScreenToValue(int x) const;
  double YScreenToValue(int y) const;

  // The index of the point under (x, y) in client pixels, or -1.
  virtual int Clicked(int x, int y) const;
  TChart* ParentChart() const { return chart_; }

 protected:
  explicit TChartSeries(TChart* chart);
  struct Point {
    double x, y;
    TColor color;
  };
  std::vector<Point> points_;
  TChart* chart_;
  virtual void Draw(QPainter& painter) const;

 private:
  friend class TChart;
  std::unique_ptr<TSeriesPointer> pointer_;
  std::unique_ptr<TChartValueList> xValues_, yValues_;
};

class TPointSeries : public TChartSeries {
 public:
  explicit TPointSeries(TChart* chart);
};

// Points joined by a line in the series' colour; no pointers unless asked.
class TLineSeries : public TChartSeries {
 public:
  explicit TLineSeries(TChart* chart);
  TChartPen LinePen{true, vcl::clBlack, psSolid, 1};
  int Clicked(int x, int y) const override;

 private:
  void Draw(QPainter& painter) const override;
};

struct TChartTitle {
  bool Visible = true;
  std::u16string Text;
  vcl::TFont Font;
};

struct TChartLegend {
  bool Visible = true;
};

struct TChartWall {
  bool Transparent = false;  // true: the plot area is not filled
  TColor Color = vcl::clWhite;
};

struct TChartZoom {
  bool Allow = true;
};

using TChartClickSeriesEvent = std::function<void(TChart* Sender, TChartSeries* Series, int ValueIndex,
                                                  vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y)>;

class TChart : public vcl::TControl {
 public:
  explicit TChart(vcl::TWinControl* parent);
  ~TChart() override;

  TChartAxis* const BottomAxis;
  TChartAxis* const LeftAxis;
  TChartAxis* const TopAxis;
  TChartAxis* const RightAxis;
  TChartTitle Title;
  TChartLegend Legend;
  TChartWall BackWall;
  TChartZoom Zoom;
  bool View3D = false;

  TChartClickSeriesEvent OnClickSeries;
  vcl::TNotifyEvent OnZoom;
  vcl::TNotifyEvent OnUndoZoom;

  // Adds a series of kind T (drawn over the earlier ones); the chart owns it.
  template <class T>
  T* AddSeries() {
    auto s = std::make_unique<T>(this);
    T* raw = s.get();
    series_.push_back(std::move(s));
    Invalidate();
    return raw;
  }
  int SeriesCount() const { return static_cast<int>(series_.size()); }
  TChartSeries* Series(int index) const { return series_.at(static_cast<std::size_t>(index)).get(); }

  // The plot area in client pixels.
  vcl::TRect ChartRect() const;
  // Zooms the bottom and left axes to the values under the pixel rectangle.
  void ZoomRect(const vcl::TRect& pixels);
  void UndoZoom();
  bool Zoomed() const { return zoomed_; }

  // Draws the chart as it looks now into a PNG file of its size.
  bool SaveToPng(const std::string& path) const;
  // Draws the chart into a bitmap of its size.
  void Draw(vcl::TBitmap& bitmap) const;

 private:
  friend class ChartWidget;
  void Paint(QPainter& painter) const;
  void MousePress(int x, int y, vcl::TMouseButton button, vcl::TShiftState shift);
  void MouseRelease(int x, int y);
  void MouseMove(int x, int y);
  void MouseDoubleClick(int x, int y, vcl::TMouseButton button, vcl::TShiftState shift);
  // The topmost active series with a point under (x, y).
  TChartSeries* HitSeries(int x, int y, int& index) const;

  friend class TChartAxis;
  friend class TChartSeries;
  vcl::TRect ComputeChartRect() const;

  std::unique_ptr<TChartAxis> axes_[4];
  std::vector<std::unique_ptr<TChartSeries>> series_;
  // Mapping a point asks for the plot area; it is measured again only when
  // something it depends on changed.
  std::uint64_t dataVersion_ = 0;
  mutable std::string layoutKey_;
  mutable vcl::TRect layout_;
  bool zoomed_ = false;
  double saved_[4] = {0, 0, 0, 0};
  bool savedAutomatic_[2] = {false, false};
  bool dragging_ = false;
  int dragX0_ = 0, dragY0_ = 0, dragX1_ = 0, dragY1_ = 0;
};

}  // namespace chart
