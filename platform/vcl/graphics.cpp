#include "platform/vcl/graphics.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

#include <cmath>

namespace vcl {
namespace {

QString ToQ(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

QColor ToQColor(TColor c) {
  TColor rgb = ColorToRGB(c);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if ((static_cast<std::uint32_t>(color) & 0x80000000u) == 0) return color & 0xFFFFFF;
  switch (static_cast<std::uint32_t>(color) & 0xFF) {
    case 0: return RGB(200, 200, 200);
    case 1: return RGB(0, 0, 0);
    case 2: return RGB(153, 180, 209);
    case 3: return RGB(191, 205, 219);
    case 5: return clWhite;
    case 8: return clBlack;
    case 15: return RGB(240, 240, 240);
    case 16: return RGB(160, 160, 160);
    case 17: return RGB(109, 109, 109);
    case 18: return clBlack;
    case 24: return RGB(255, 255, 225);
    default: return RGB(240, 240, 240);
  }
}

TFont::TFont() {
  Name.Bind([this] { return name_; }, [this](const std::u16string& v) { name_ = v; Changed(); });
  Size.Bind([this] { return size_; }, [this](const int& v) { size_ = v; Changed(); });
  Height.Bind([this] { return -PixelSize(); },
              [this](const int& v) {
                int px = v < 0 ? -v : v;
                size_ = static_cast<int>(std::lround(px * 72.0 / 96.0));
                Changed();
              });
  Style.Bind([this] { return style_; }, [this](const TFontStyles& v) { style_ = v; Changed(); });
  Color.Bind([this] { return color_; }, [this](const TColor& v) { color_ = v; Changed(); });
}

TFont::~TFont() = default;

void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  size_ = other.size_;
  style_ = other.style_;
  color_ = other.color_;
  Changed();
}

void TFont::Changed() {
  if (OnChange) OnChange();
}

int TFont::PixelSize() const {
  int points = size_ == 0 ? 8 : (size_ < 0 ? -size_ : size_);
  return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

QFont TFont::ToQFont() const {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(PixelSize());
  f.setBold((style_ & fsBold) != 0);
  f.setItalic((style_ & fsItalic) != 0);
  f.setUnderline((style_ & fsUnderline) != 0);
  f.setStrikeOut((style_ & fsStrikeOut) != 0);
  f.setKerning(false);
  return f;
}

TPen::TPen() {
  Color.Bind([this] { return color_; }, [this](const TColor& v) { color_ = v; });
  Width.Bind([this] { return width_; }, [this](const int& v) { width_ = v; });
}

TBrush::TBrush() {
  Color.Bind([this] { return color_; }, [this](const TColor& v) { color_ = v; });
  Style.Bind([this] { return style_; }, [this](const TBrushStyle& v) { style_ = v; });
}

TCanvas::TCanvas() : TCanvas(nullptr) {}

TCanvas::TCanvas(TBitmap* bitmap)
    : Font(new TFont), Pen(new TPen), Brush(new TBrush), font_(Font), pen_(Pen), brush_(Brush),
      bitmap_(bitmap) {}

TCanvas::~TCanvas() = default;

int TCanvas::TextWidth(std::u16string_view text) const {
  return QFontMetrics(Font->ToQFont()).horizontalAdvance(ToQ(text));
}

int TCanvas::TextWidth(std::string_view utf8) const { return TextWidth(win::Utf8ToUtf16(utf8)); }

int TCanvas::TextHeight(std::u16string_view) const { return QFontMetrics(Font->ToQFont()).height(); }

int TCanvas::TextHeight(std::string_view utf8) const { return TextHeight(win::Utf8ToUtf16(utf8)); }

void TCanvas::FillRect(const TRect& r) {
  if (!bitmap_) return;
  QPainter p(&bitmap_->Image());
  p.fillRect(r.Left, r.Top, r.Width(), r.Height(), ToQColor(Brush->Color));
}

namespace {

void Prepare(QPainter& p, const TPen& pen, const TBrush& brush) {
  p.setPen(QPen(ToQColor(pen.Color), pen.Width));
  if (brush.Style == bsClear) {
    p.setBrush(Qt::NoBrush);
  } else {
    p.setBrush(ToQColor(brush.Color));
  }
}

}  // namespace

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  if (!bitmap_) return;
  QPainter p(&bitmap_->Image());
  Prepare(p, *Pen, *Brush);
  p.drawRect(left, top, right - left - 1, bottom - top - 1);
}

void TCanvas::Ellipse(int left, int top, int right, int bottom) {
  if (!bitmap_) return;
  QPainter p(&bitmap_->Image());
  p.setRenderHint(QPainter::Antialiasing);
  Prepare(p, *Pen, *Brush);
  p.drawEllipse(left, top, right - left - 1, bottom - top - 1);
}

void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
  if (bitmap_) {
    QPainter p(&bitmap_->Image());
    p.setPen(QPen(ToQColor(Pen->Color), Pen->Width));
    p.drawLine(penPos_.X, penPos_.Y, x, y);
  }
  penPos_ = {x, y};
}

void TCanvas::TextOut(int x, int y, std::u16string_view text) {
  if (!bitmap_) return;
  QPainter p(&bitmap_->Image());
  QFont f = Font->ToQFont();
  p.setFont(f);
  if (Brush->Style != bsClear) {
    QFontMetrics fm(f);
    p.fillRect(x, y, fm.horizontalAdvance(ToQ(text)), fm.height(), ToQColor(Brush->Color));
  }
  p.setPen(ToQColor(Font->Color));
  p.drawText(x, y + QFontMetrics(f).ascent(), ToQ(text));
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  if (!bitmap_) return;
  QPainter p(&bitmap_->Image());
  p.drawImage(x, y, bitmap.Image());
}

TColor TCanvas::GetPixel(int x, int y) const {
  if (!bitmap_ || !bitmap_->Image().valid(x, y)) return clNone;
  QRgb c = bitmap_->Image().pixel(x, y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

void TCanvas::SetPixel(int x, int y, TColor color) {
  if (!bitmap_ || !bitmap_->Image().valid(x, y)) return;
  TColor c = ColorToRGB(color);
  bitmap_->Image().setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
}

TBitmap::TBitmap() : TBitmap(0, 0) {}

TBitmap::TBitmap(int width, int height)
    : Canvas(new TCanvas(this)), image_(std::make_unique<QImage>()), canvas_(Canvas) {
  Width.Bind([this] { return image_->width(); }, [this](const int& v) { SetSize(v, image_->height()); });
  Height.Bind([this] { return image_->height(); }, [this](const int& v) { SetSize(image_->width(), v); });
  PixelFormat.Bind([this] { return format_; }, [this](const TPixelFormat& v) { format_ = v; });
  Transparent.Bind([this] { return transparent_; }, [this](const bool& v) { transparent_ = v; });
  SetSize(width, height);
}

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  QImage next(width, height, QImage::Format_ARGB32);
  next.fill(Qt::white);
  if (!image_->isNull()) {
    QPainter p(&next);
    p.drawImage(0, 0, *image_);
  }
  *image_ = std::move(next);
}

void TBitmap::Assign(const TBitmap& other) {
  *image_ = other.image_->copy();
  format_ = other.format_;
  transparent_ = other.transparent_;
}

bool TBitmap::Empty() const { return image_->isNull() || image_->width() == 0 || image_->height() == 0; }

bool TBitmap::SaveToFile(const std::string& path) const {
  return image_->save(QString::fromStdString(path), "PNG");
}

bool TBitmap::LoadFromFile(const std::string& path) {
  QImage img;
  if (!img.load(QString::fromStdString(path))) return false;
  *image_ = img.convertToFormat(QImage::Format_ARGB32);
  return true;
}

QImage& TBitmap::Image() { return *image_; }
const QImage& TBitmap::Image() const { return *image_; }

}  // namespace vcl
