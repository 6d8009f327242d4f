#include "platform/chart/chart.h"

#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/vcl/qt_support.h"

namespace chart {
namespace {

using vcl::qt::ToQ;
using vcl::qt::ToQColor;

QPen ToQPen(const TChartPen& pen, TColor colour) {
  QPen p(ToQColor(colour), pen.Width);
  p.setStyle(pen.Style == psDot ? Qt::DotLine : Qt::SolidLine);
  return p;
}

vcl::TMouseButton ButtonOf(const QMouseEvent* e) {
  switch (e->button()) {
    case Qt::RightButton: return vcl::mbRight;
    case Qt::MiddleButton: return vcl::mbMiddle;
    default: return vcl::mbLeft;
  }
}

vcl::TShiftState ShiftOf(const QMouseEvent* e) {
  vcl::TShiftState s = 0;
  if (e->modifiers() & Qt::ShiftModifier) s |= vcl::ssShift;
  if (e->modifiers() & Qt::ControlModifier) s |= vcl::ssCtrl;
  if (e->modifiers() & Qt::AltModifier) s |= vcl::ssAlt;
  if (e->buttons() & Qt::LeftButton) s |= vcl::ssLeft;
  if (e->buttons() & Qt::RightButton) s |= vcl::ssRight;
  return s;
}

// Margins around the plot area, in pixels.
constexpr int kGap = 4;
constexpr int kTick = 4;
constexpr int kOuter = 8;
constexpr int kLegendWidth = 130;

}  // namespace

class ChartWidget : public QWidget {
 public:
  explicit ChartWidget(TChart* chart) : chart_(chart) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    chart_->Paint(p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    QPoint pt = e->position().toPoint();
    chart_->MousePress(pt.x(), pt.y(), ButtonOf(e), ShiftOf(e));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QPoint pt = e->position().toPoint();
    chart_->MouseRelease(pt.x(), pt.y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    QPoint pt = e->position().toPoint();
    chart_->MouseMove(pt.x(), pt.y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QPoint pt = e->position().toPoint();
    chart_->MouseDoubleClick(pt.x(), pt.y(), ButtonOf(e), ShiftOf(e));
  }

 private:
  TChart* chart_;
};

// --- TChartAxis

TChartAxis::TChartAxis(TChart* chart, bool horizontal, bool otherSide)
    : chart_(chart), horizontal_(horizontal), otherSide_(otherSide) {
  Title.Font.Size = 8;
}

void TChartAxis::SetMinMax(double minimum, double maximum) {
  Automatic = false;
  Minimum = minimum;
  Maximum = maximum;
  chart_->Invalidate();
}

void TChartAxis::Range(double& lo, double& hi) const {
  if (rangeVersion_ != chart_->dataVersion_) {
    double l = std::numeric_limits<double>::infinity(), h = -l;
    for (int i = 0; i < chart_->SeriesCount(); ++i) {
      TChartSeries* s = chart_->Series(i);
      for (int j = 0; j < s->Count(); ++j) {
        double v = horizontal_ ? s->XValue(j) : s->YValue(j);
        l = std::min(l, v);
        h = std::max(h, v);
      }
    }
    rangeLo_ = l;
    rangeHi_ = h;
    rangeVersion_ = chart_->dataVersion_;
  }
  lo = std::isfinite(rangeLo_) ? rangeLo_ : Minimum;
  hi = std::isfinite(rangeHi_) ? rangeHi_ : Maximum;
}

double TChartAxis::RangeMin() const {
  if (!Automatic) return Minimum;
  double lo, hi;
  Range(lo, hi);
  return lo;
}

double TChartAxis::RangeMax() const {
  if (!Automatic) return Maximum;
  double lo, hi;
  Range(lo, hi);
  return hi;
}

int TChartAxis::IStartPos() const {
  vcl::TRect r = chart_->ChartRect();
  return horizontal_ ? r.Left : r.Top;
}

int TChartAxis::IEndPos() const {
  vcl::TRect r = chart_->ChartRect();
  return horizontal_ ? r.Right : r.Bottom;
}

int TChartAxis::CalcPosValue(double value) const {
  double lo = RangeMin(), hi = RangeMax();
  double range = hi - lo;
  double offset = range == 0 ? 0 : (value - lo) * IAxisSize() / range;
  if (!std::isfinite(offset)) offset = 0;
  offset = std::clamp(offset, -1e6, 1e6);
  int d = static_cast<int>(std::lround(offset));
  return horizontal_ ? IStartPos() + d : IEndPos() - d;
}

double TChartAxis::CalcPosPoint(int position) const {
  double lo = RangeMin(), hi = RangeMax();
  int size = IAxisSize();
  if (size == 0) return lo;
  int d = horizontal_ ? position - IStartPos() : IEndPos() - position;
  return lo + d * (hi - lo) / size;
}

std::string TChartAxis::FormatValue(double value) const {
  // "0.0#": at least one decimal, at most two, no trailing zero past the first.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);
  std::string s = buf;
  if (s == "-0.00") s = "0.00";
  if (AxisValuesFormat == "0.0#" && s.size() > 1 && s.back() == '0') s.pop_back();
  return s;
}

// --- TChartSeries

TChartSeries::TChartSeries(TChart* chart)
    : vcl::TComponent(chart),
      Pointer(new TSeriesPointer),
      XValues(new TChartValueList{loAscending}),
      YValues(new TChartValueList{loNone}),
      chart_(chart),
      pointer_(Pointer),
      xValues_(XValues),
      yValues_(YValues) {}

TChartSeries::~TChartSeries() = default;

int TChartSeries::AddXY(double x, double y, std::u16string_view, TColor color) {
  Point p{x, y, color};
  std::size_t at = points_.size();
  if (XValues->Order == loAscending) {
    at = static_cast<std::size_t>(std::upper_bound(points_.begin(), points_.end(), x,
                                                   [](double v, const Point& q) { return v < q.x; }) -
                                  points_.begin());
  } else if (XValues->Order == loDescending) {
    at = static_cast<std::size_t>(std::upper_bound(points_.begin(), points_.end(), x,
                                                   [](double v, const Point& q) { return v > q.x; }) -
                                  points_.begin());
  }
  points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(at), p);
  ++chart_->dataVersion_;
  chart_->Invalidate();
  return static_cast<int>(at);
}

void TChartSeries::Clear() {
  points_.clear();
  ++chart_->dataVersion_;
  chart_->Invalidate();
}

void TChartSeries::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  points_.erase(points_.begin() + index);
  ++chart_->dataVersion_;
  chart_->Invalidate();
}

double TChartSeries::XValue(int index) const {
  return index >= 0 && index < Count() ? points_[static_cast<std::size_t>(index)].x : 0.0;
}

double TChartSeries::YValue(int index) const {
  return index >= 0 && index < Count() ? points_[static_cast<std::size_t>(index)].y : 0.0;
}

void TChartSeries::SetXValue(int index, double value) {
  if (index < 0 || index >= Count()) return;
  points_[static_cast<std::size_t>(index)].x = value;
  ++chart_->dataVersion_;
  chart_->Invalidate();
}

void TChartSeries::SetYValue(int index, double value) {
  if (index < 0 || index >= Count()) return;
  points_[static_cast<std::size_t>(index)].y = value;
  ++chart_->dataVersion_;
  chart_->Invalidate();
}

TColor TChartSeries::ValueColor(int index) const {
  if (index < 0 || index >= Count()) return SeriesColor;
  TColor c = points_[static_cast<std::size_t>(index)].color;
  return c == clTeeColor ? SeriesColor : c;
}

int TChartSeries::CalcXPos(int index) const { return CalcXPosValue(XValue(index)); }
int TChartSeries::CalcYPos(int index) const { return CalcYPosValue(YValue(index)); }
int TChartSeries::CalcXPosValue(double value) const { return chart_->BottomAxis->CalcPosValue(value); }
int TChartSeries::CalcYPosValue(double value) const { return chart_->LeftAxis->CalcPosValue(value); }
double TChartSeries::XScreenToValue(int x) const { return chart_->BottomAxis->CalcPosPoint(x); }
double TChartSeries::YScreenToValue(int y) const { return chart_->LeftAxis->CalcPosPoint(y); }

int TChartSeries::Clicked(int x, int y) const {
  if (!Active || !Pointer->Visible) return -1;
  vcl::TRect plot = chart_->ChartRect();
  for (int i = Count() - 1; i >= 0; --i) {
    int px = CalcXPos(i), py = CalcYPos(i);
    if (px < plot.Left || px > plot.Right || py < plot.Top || py > plot.Bottom) continue;
    if (std::abs(x - px) <= Pointer->HorizSize && std::abs(y - py) <= Pointer->VertSize) return i;
  }
  return -1;
}

void TChartSeries::Draw(QPainter& p) const {
  if (!Pointer->Visible) return;
  for (int i = 0; i < Count(); ++i) {
    int px = CalcXPos(i), py = CalcYPos(i);
    int hx = Pointer->HorizSize, hy = Pointer->VertSize;
    p.setBrush(ToQColor(ValueColor(i)));
    if (Pointer->Pen.Visible) {
      p.setPen(ToQPen(Pointer->Pen, Pointer->Pen.Color));
    } else {
      p.setPen(Qt::NoPen);
    }
    QRect r(px - hx, py - hy, 2 * hx, 2 * hy);
    switch (Pointer->Style) {
      case psCircle:
        p.drawEllipse(r);
        break;
      case psTriangle: {
        QPoint tri[3] = {QPoint(px, py - hy), QPoint(px + hx, py + hy), QPoint(px - hx, py + hy)};
        p.drawPolygon(tri, 3);
        break;
      }
      case psDiamond: {
        QPoint dia[4] = {QPoint(px, py - hy), QPoint(px + hx, py), QPoint(px, py + hy), QPoint(px - hx, py)};
        p.drawPolygon(dia, 4);
        break;
      }
      default:
        p.drawRect(r);
        break;
    }
  }
}

TPointSeries::TPointSeries(TChart* chart) : TChartSeries(chart) {}

TLineSeries::TLineSeries(TChart* chart) : TChartSeries(chart) { Pointer->Visible = false; }

int TLineSeries::Clicked(int x, int y) const {
  if (!Active) return -1;
  if (int i = TChartSeries::Clicked(x, y); i >= 0) return i;
  for (int i = 0; i + 1 < Count(); ++i) {
    double x0 = CalcXPos(i), y0 = CalcYPos(i), x1 = CalcXPos(i + 1), y1 = CalcYPos(i + 1);
    double dx = x1 - x0, dy = y1 - y0;
    double len2 = dx * dx + dy * dy;
    double t = len2 == 0 ? 0 : std::clamp(((x - x0) * dx + (y - y0) * dy) / len2, 0.0, 1.0);
    double cx = x0 + t * dx - x, cy = y0 + t * dy - y;
    if (cx * cx + cy * cy <= 9.0 + LinePen.Width * LinePen.Width) return i;
  }
  return -1;
}

void TLineSeries::Draw(QPainter& p) const {
  p.setPen(ToQPen(LinePen, SeriesColor));
  for (int i = 0; i + 1 < Count(); ++i) p.drawLine(CalcXPos(i), CalcYPos(i), CalcXPos(i + 1), CalcYPos(i + 1));
  TChartSeries::Draw(p);
}

// --- TChart

TChart::TChart(vcl::TWinControl* parent)
    : vcl::TControl(parent, new ChartWidget(this)),
      BottomAxis(new TChartAxis(this, true, false)),
      LeftAxis(new TChartAxis(this, false, false)),
      TopAxis(new TChartAxis(this, true, true)),
      RightAxis(new TChartAxis(this, false, true)) {
  axes_[0].reset(BottomAxis);
  axes_[1].reset(LeftAxis);
  axes_[2].reset(TopAxis);
  axes_[3].reset(RightAxis);
  TopAxis->Visible = false;
  RightAxis->Visible = false;
  ownsDoubleClick_ = true;
  Color = vcl::clWhite;
  SetBounds(0, 0, 400, 250);
}

TChart::~TChart() {
  // Series point back at the axes; they go first.
  series_.clear();
}

vcl::TRect TChart::ChartRect() const {
  std::string key;
  key.reserve(160);
  auto add = [&key](const std::string& part) {
    key += part;
    key += '|';
  };
  add(std::to_string(Width) + "x" + std::to_string(Height));
  add(std::to_string(Font->PixelSize()) + "/" + std::to_string(Font->Style));
  add(Title.Visible && !Title.Text.empty() ? std::to_string(Title.Font.PixelSize()) : "-");
  add(Legend.Visible ? "L" : "-");
  for (const TChartAxis* axis : {LeftAxis, BottomAxis}) {
    add(axis->Visible ? "V" : "-");
    add(axis->FormatValue(axis->RangeMin()) + "/" + axis->FormatValue(axis->RangeMax()));
    add(axis->Title.Caption.empty() ? "-" : std::to_string(axis->Title.Font.PixelSize()) + "/" +
                                               std::to_string(axis->Title.Font.Style));
  }
  if (key != layoutKey_) {
    layout_ = ComputeChartRect();
    layoutKey_ = std::move(key);
  }
  return layout_;
}

vcl::TRect TChart::ComputeChartRect() const {
  QFontMetrics fm(Font->ToQFont());
  int left = kOuter, top = kOuter, right = Width - kOuter, bottom = Height - kOuter;
  if (Title.Visible && !Title.Text.empty()) top += QFontMetrics(Title.Font.ToQFont()).height() + kGap;
  if (Legend.Visible) right -= kLegendWidth;
  if (LeftAxis->Visible) {
    int labels = std::max(fm.horizontalAdvance(QString::fromStdString(LeftAxis->FormatValue(LeftAxis->RangeMin()))),
                          fm.horizontalAdvance(QString::fromStdString(LeftAxis->FormatValue(LeftAxis->RangeMax()))));
    left += labels + kTick + kGap;
    if (!LeftAxis->Title.Caption.empty()) left += QFontMetrics(LeftAxis->Title.Font.ToQFont()).height() + kGap;
  }
  if (BottomAxis->Visible) {
    bottom -= fm.height() + kTick + kGap;
    if (!BottomAxis->Title.Caption.empty()) bottom -= QFontMetrics(BottomAxis->Title.Font.ToQFont()).height() + kGap;
    // Room for half of the last label past the right end.
    right -= fm.horizontalAdvance(QString::fromStdString(BottomAxis->FormatValue(BottomAxis->RangeMax()))) / 2;
  }
  if (right < left) right = left;
  if (bottom < top) bottom = top;
  return vcl::TRect{left, top, right, bottom};
}

namespace {

double StepOf(const TChartAxis& axis) {
  double range = axis.RangeMax() - axis.RangeMin();
  if (axis.Increment > 0 && range / axis.Increment <= 1000) return axis.Increment;
  if (range <= 0 || !std::isfinite(range)) return 1;
  double raw = range / 10;
  double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * mag >= raw) return m * mag;
  }
  return 10 * mag;
}

// What every step of drawing an axis needs: the painter, the plot rectangle,
// the chart's font with its metrics and the labels' colour.
struct AxisPaint {
  QPainter& p;
  const vcl::TRect& r;
  const QFont& font;
  const QFontMetrics& fm;
  QColor labelColour;
};

// A line across the plot at pos along the axis.
void DrawAcross(const AxisPaint& a, const TChartAxis& axis, int pos) {
  if (axis.Horizontal()) {
    a.p.drawLine(pos, a.r.Top, pos, a.r.Bottom);
  } else {
    a.p.drawLine(a.r.Left, pos, a.r.Right, pos);
  }
}

void DrawMinorGrid(const AxisPaint& a, const TChartAxis& axis, double step, long long first,
                   long long last) {
  if (!axis.MinorGrid.Visible || axis.MinorTickCount <= 0) return;
  const double lo = axis.RangeMin(), hi = axis.RangeMax();
  a.p.setPen(ToQPen(axis.MinorGrid, axis.MinorGrid.Color));
  double minor = step / (axis.MinorTickCount + 1);
  for (long long k = first - 1; k <= last; ++k) {
    for (int m = 1; m <= axis.MinorTickCount; ++m) {
      double v = k * step + m * minor;
      if (v < lo || v > hi) continue;
      DrawAcross(a, axis, axis.CalcPosValue(v));
    }
  }
}

// At each step: the grid line, the tick and its label.
void DrawTicks(const AxisPaint& a, const TChartAxis& axis, double step, long long first,
               long long last) {
  const vcl::TRect& r = a.r;
  for (long long k = first; k <= last; ++k) {
    double v = k * step;
    int pos = axis.CalcPosValue(v);
    if (axis.Grid.Visible) {
      a.p.setPen(ToQPen(axis.Grid, axis.Grid.Color));
      DrawAcross(a, axis, pos);
    }
    a.p.setPen(a.labelColour);
    QString label = QString::fromStdString(axis.FormatValue(v));
    int w = a.fm.horizontalAdvance(label);
    if (axis.Horizontal()) {
      a.p.drawLine(pos, r.Bottom, pos, r.Bottom + kTick);
      a.p.drawText(pos - w / 2, r.Bottom + kTick + a.fm.ascent(), label);
    } else {
      a.p.drawLine(r.Left - kTick, pos, r.Left, pos);
      a.p.drawText(r.Left - kTick - kGap / 2 - w, pos + a.fm.ascent() / 2 - 1, label);
    }
  }
}

// Below a horizontal axis; turned upright left of a vertical one.
void DrawAxisTitle(const AxisPaint& a, const TChartAxis& axis) {
  if (axis.Title.Caption.empty()) return;
  const vcl::TRect& r = a.r;
  QFont tf = axis.Title.Font.ToQFont();
  QFontMetrics tm(tf);
  a.p.setFont(tf);
  a.p.setPen(ToQColor(axis.Title.Font.Color));
  QString text = ToQ(axis.Title.Caption);
  int tw = tm.horizontalAdvance(text);
  if (axis.Horizontal()) {
    a.p.drawText(r.Left + (r.Width() - tw) / 2,
                 r.Bottom + kTick + a.fm.height() + kGap + tm.ascent(), text);
  } else {
    a.p.save();
    a.p.translate(kOuter + tm.ascent(), r.Top + (r.Height() + tw) / 2);
    a.p.rotate(-90);
    a.p.drawText(0, 0, text);
    a.p.restore();
  }
  a.p.setFont(a.font);
}

void DrawAxis(const AxisPaint& a, const TChartAxis& axis) {
  if (!axis.Visible) return;
  double step = StepOf(axis);
  long long first = static_cast<long long>(std::ceil(axis.RangeMin() / step - 1e-9));
  long long last = static_cast<long long>(std::floor(axis.RangeMax() / step + 1e-9));
  if (last - first > 1000) last = first + 1000;
  DrawMinorGrid(a, axis, step, first, last);
  DrawTicks(a, axis, step, first, last);
  if (axis.Axis.Visible) {
    a.p.setPen(ToQPen(axis.Axis, axis.Axis.Color));
    if (axis.Horizontal()) {
      a.p.drawLine(a.r.Left, a.r.Bottom, a.r.Right, a.r.Bottom);
    } else {
      a.p.drawLine(a.r.Left, a.r.Top, a.r.Left, a.r.Bottom);
    }
  }
  DrawAxisTitle(a, axis);
}

}  // namespace

void TChart::Paint(QPainter& p) const {
  p.fillRect(0, 0, Width, Height, ToQColor(Color));
  vcl::TRect r = ChartRect();
  QRect plot(r.Left, r.Top, r.Width(), r.Height());
  if (!BackWall.Transparent) p.fillRect(plot, ToQColor(BackWall.Color));
  QFont font = Font->ToQFont();
  QFontMetrics fm(font);
  p.setFont(font);

  const AxisPaint axes{p, r, font, fm, ToQColor(Font->Color)};
  DrawAxis(axes, *BottomAxis);
  DrawAxis(axes, *LeftAxis);

  if (Title.Visible && !Title.Text.empty()) {
    QFont tf = Title.Font.ToQFont();
    p.setFont(tf);
    QString text = ToQ(Title.Text);
    p.drawText((Width - QFontMetrics(tf).horizontalAdvance(text)) / 2, kOuter + QFontMetrics(tf).ascent(), text);
    p.setFont(font);
  }

  p.save();
  p.setClipRect(plot.adjusted(-1, -1, 1, 1));
  for (const auto& s : series_) {
    if (s->Active) s->Draw(p);
  }
  p.restore();

  if (Legend.Visible) {
    int x = r.Right + kOuter * 2, y = r.Top;
    for (const auto& s : series_) {
      if (!s->ShowInLegend || !s->Active) continue;
      p.fillRect(x, y + 2, 10, 9, ToQColor(s->SeriesColor));
      p.setPen(ToQColor(Font->Color));
      p.drawText(x + 14, y + fm.ascent(), ToQ(s->Title));
      y += fm.height() + 2;
    }
  }

  if (dragging_) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(dragX0_, dragY0_), QPoint(dragX1_, dragY1_)).normalized());
  }
}

TChartSeries* TChart::HitSeries(int x, int y, int& index) const {
  for (auto it = series_.rbegin(); it != series_.rend(); ++it) {
    int i = (*it)->Clicked(x, y);
    if (i >= 0) {
      index = i;
      return it->get();
    }
  }
  index = -1;
  return nullptr;
}

void TChart::MousePress(int x, int y, vcl::TMouseButton button, vcl::TShiftState shift) {
  // OnMouseDown has run already (the control's mouse events come first).
  int index;
  if (TChartSeries* s = HitSeries(x, y, index)) {
    if (s->OnClick) s->OnClick(s, index, button, shift, x, y);
    if (OnClickSeries) OnClickSeries(this, s, index, button, shift, x, y);
  }
  if (button == vcl::mbLeft && Zoom.Allow) {
    dragging_ = true;
    dragX0_ = dragX1_ = x;
    dragY0_ = dragY1_ = y;
  }
}

void TChart::MouseMove(int x, int y) {
  if (!dragging_) return;
  if (!Zoom.Allow) {
    dragging_ = false;
    Invalidate();
    return;
  }
  dragX1_ = x;
  dragY1_ = y;
  Invalidate();
}

void TChart::MouseRelease(int x, int y) {
  if (!dragging_) return;
  dragging_ = false;
  Invalidate();
  if (!Zoom.Allow) return;
  int dx = x - dragX0_, dy = y - dragY0_;
  if (dx > 3 && dy > 3) {
    ZoomRect(vcl::TRect{dragX0_, dragY0_, x, y});
  } else if (dx < -3 || dy < -3) {
    UndoZoom();
  }
}

void TChart::MouseDoubleClick(int x, int y, vcl::TMouseButton button, vcl::TShiftState shift) {
  int index;
  if (TChartSeries* s = HitSeries(x, y, index)) {
    if (s->OnDblClick) s->OnDblClick(s, index, button, shift, x, y);
  }
  if (OnDblClick) OnDblClick(this);
}

void TChart::ZoomRect(const vcl::TRect& px) {
  if (!zoomed_) {
    saved_[0] = BottomAxis->Minimum;
    saved_[1] = BottomAxis->Maximum;
    saved_[2] = LeftAxis->Minimum;
    saved_[3] = LeftAxis->Maximum;
    savedAutomatic_[0] = BottomAxis->Automatic;
    savedAutomatic_[1] = LeftAxis->Automatic;
  }
  double x0 = BottomAxis->CalcPosPoint(px.Left), x1 = BottomAxis->CalcPosPoint(px.Right);
  double y0 = LeftAxis->CalcPosPoint(px.Bottom), y1 = LeftAxis->CalcPosPoint(px.Top);
  if (!(x1 > x0) || !(y1 > y0)) return;
  BottomAxis->SetMinMax(x0, x1);
  LeftAxis->SetMinMax(y0, y1);
  zoomed_ = true;
  if (OnZoom) OnZoom(this);
}

void TChart::UndoZoom() {
  if (!zoomed_) return;
  BottomAxis->Minimum = saved_[0];
  BottomAxis->Maximum = saved_[1];
  LeftAxis->Minimum = saved_[2];
  LeftAxis->Maximum = saved_[3];
  BottomAxis->Automatic = savedAutomatic_[0];
  LeftAxis->Automatic = savedAutomatic_[1];
  zoomed_ = false;
  Invalidate();
  if (OnUndoZoom) OnUndoZoom(this);
}

void TChart::Draw(vcl::TBitmap& bitmap) const {
  bitmap.SetSize(Width, Height);
  QPainter p(&bitmap.Image());
  Paint(p);
}

bool TChart::SaveToPng(const std::string& path) const {
  vcl::TBitmap bitmap;
  Draw(bitmap);
  return bitmap.SaveToFile(path);
}

}  // namespace chart
