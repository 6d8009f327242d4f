// Helpers shared by the Qt side of the window and chart layers. Private to
// platform/: the public headers never include Qt.
#pragma once

#include <QColor>
#include <QCursor>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

#include "platform/vcl/graphics.h"

namespace vcl {
class TControl;
}

namespace vcl::qt {

inline QString ToQ(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::u16string FromQ(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

inline QColor ToQColor(TColor color) {
  TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

QCursor ToQCursor(TCursor cursor);
// The control a widget (or the nearest of its parents) backs; null for none.
TControl* ControlOf(QWidget* widget);
void SetControlOf(QWidget* widget, TControl* control);
bool IsButton(const QWidget* widget);
void ApplyBackground(QWidget* widget, TColor color);
// True for a label that draws a text too long for it cut short with "…".
bool LabelElides(const QWidget* widget);
// How a note names a control: its Name, else its caption in quotes; "(none)"
// for null.
std::string Describe(const TControl* control);

}  // namespace vcl::qt
