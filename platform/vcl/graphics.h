// Colours, fonts, pens, brushes, canvases and bitmaps. Text is measured with
// real font metrics; every font is drawn as DejaVu Sans (whatever family name
// the window asks for), at 96 dots per inch, so measures are the same on
// every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/vcl/property.h"

class QFont;
class QImage;

namespace vcl {

// 0x00BBGGRR, or a system colour (0x80000000 | index).
using TColor = std::int32_t;

constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clMaroon = RGB(128, 0, 0);
inline constexpr TColor clGreen = RGB(0, 128, 0);
inline constexpr TColor clOlive = RGB(128, 128, 0);
inline constexpr TColor clNavy = RGB(0, 0, 128);
inline constexpr TColor clPurple = RGB(128, 0, 128);
inline constexpr TColor clTeal = RGB(0, 128, 128);
inline constexpr TColor clGray = RGB(128, 128, 128);
inline constexpr TColor clSilver = RGB(192, 192, 192);
inline constexpr TColor clRed = RGB(255, 0, 0);
inline constexpr TColor clLime = RGB(0, 255, 0);
inline constexpr TColor clYellow = RGB(255, 255, 0);
inline constexpr TColor clBlue = RGB(0, 0, 255);
inline constexpr TColor clFuchsia = RGB(255, 0, 255);
inline constexpr TColor clAqua = RGB(0, 255, 255);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
// System colours; ColorToRGB gives their fixed values.
inline constexpr TColor clScrollBar = static_cast<TColor>(0x80000000u | 0);
inline constexpr TColor clBackground = static_cast<TColor>(0x80000000u | 1);
inline constexpr TColor clActiveCaption = static_cast<TColor>(0x80000000u | 2);
inline constexpr TColor clInactiveCaption = static_cast<TColor>(0x80000000u | 3);
inline constexpr TColor clWindow = static_cast<TColor>(0x80000000u | 5);
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000000u | 8);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x80000000u | 15);
inline constexpr TColor clBtnShadow = static_cast<TColor>(0x80000000u | 16);
inline constexpr TColor clGrayText = static_cast<TColor>(0x80000000u | 17);
inline constexpr TColor clBtnText = static_cast<TColor>(0x80000000u | 18);
inline constexpr TColor clInfoBk = static_cast<TColor>(0x80000000u | 24);

// The plain RGB value of a colour (system colours resolved).
TColor ColorToRGB(TColor color);

using TFontStyles = unsigned;
inline constexpr TFontStyles fsBold = 1;
inline constexpr TFontStyles fsItalic = 2;
inline constexpr TFontStyles fsUnderline = 4;
inline constexpr TFontStyles fsStrikeOut = 8;

// Screen cursors.
using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crHandPoint = -21;

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

// A font. Size is in points (Height = -Size * 96 / 72 pixels); size 0 is the
// system's default height (8 points). Changing any property calls OnChange.
class TFont {
 public:
  TFont();
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;

  TextProperty Name;           // the family asked for; drawn as DejaVu Sans
  Property<int> Size;          // points
  Property<int> Height;        // pixels; negative: character height without leading
  Property<TFontStyles> Style;
  Property<TColor> Color;

  void Assign(const TFont& other);
  std::function<void()> OnChange;

  // The font as drawn: DejaVu Sans at the pixel size (size 0: 11 pixels).
  QFont ToQFont() const;
  int PixelSize() const;

 private:
  void Changed();
  std::u16string name_ = u"MS Sans Serif";
  int size_ = 8;
  TFontStyles style_ = 0;
  TColor color_ = clWindowText;
};

class TPen {
 public:
  TPen();
  TPen(const TPen&) = delete;
  TPen& operator=(const TPen&) = delete;
  Property<TColor> Color;
  Property<int> Width;
 private:
  TColor color_ = clBlack;
  int width_ = 1;
};

using TBrushStyle = int;
inline constexpr TBrushStyle bsSolid = 0;
inline constexpr TBrushStyle bsClear = 1;

class TBrush {
 public:
  TBrush();
  TBrush(const TBrush&) = delete;
  TBrush& operator=(const TBrush&) = delete;
  Property<TColor> Color;
  Property<TBrushStyle> Style;
 private:
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
};

class TBitmap;

// Measures text in its font; draws when it belongs to a bitmap.
class TCanvas {
 public:
  TCanvas();
  explicit TCanvas(TBitmap* bitmap);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont* const Font;
  TPen* const Pen;
  TBrush* const Brush;

  int TextWidth(std::u16string_view text) const;
  int TextWidth(std::string_view utf8) const;
  int TextHeight(std::u16string_view text) const;
  int TextHeight(std::string_view utf8) const;

  // Drawing; does nothing on a canvas without a bitmap.
  void FillRect(const TRect& rect);
  void Rectangle(int left, int top, int right, int bottom);
  void Ellipse(int left, int top, int right, int bottom);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  void TextOut(int x, int y, std::u16string_view text);
  void Draw(int x, int y, const TBitmap& bitmap);
  TColor GetPixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);

 private:
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  TBitmap* bitmap_ = nullptr;
  TPoint penPos_;
};

using TPixelFormat = int;
inline constexpr TPixelFormat pf24bit = 24;
inline constexpr TPixelFormat pf32bit = 32;

// A picture in memory (32-bit ARGB), white when made or resized.
class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height);
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  Property<int> Width;
  Property<int> Height;
  Property<TPixelFormat> PixelFormat;
  Property<bool> Transparent;
  TCanvas* const Canvas;

  void SetSize(int width, int height);
  void Assign(const TBitmap& other);
  bool Empty() const;
  bool SaveToFile(const std::string& path) const;  // PNG
  bool LoadFromFile(const std::string& path);

  QImage& Image();
  const QImage& Image() const;

 private:
  std::unique_ptr<QImage> image_;
  std::unique_ptr<TCanvas> canvas_;
  TPixelFormat format_ = pf32bit;
  bool transparent_ = false;
};

}  // namespace vcl
