#include "platform/vcl/qt_support.h"

#include <QAbstractButton>
#include <QPalette>
#include <QVariant>

#include "platform/vcl/controls.h"

namespace vcl::qt {

QCursor ToQCursor(TCursor cursor) {
  switch (cursor) {
    case crCross: return QCursor(Qt::CrossCursor);
    case crIBeam: return QCursor(Qt::IBeamCursor);
    case crSizeNESW: return QCursor(Qt::SizeBDiagCursor);
    case crSizeNS: return QCursor(Qt::SizeVerCursor);
    case crSizeNWSE: return QCursor(Qt::SizeFDiagCursor);
    case crSizeWE: return QCursor(Qt::SizeHorCursor);
    case crHourGlass: return QCursor(Qt::WaitCursor);
    case crHandPoint: return QCursor(Qt::PointingHandCursor);
    default: return QCursor(Qt::ArrowCursor);
  }
}

TControl* ControlOf(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property("vclControl");
    if (v.isValid()) return static_cast<TControl*>(v.value<void*>());
  }
  return nullptr;
}

void SetControlOf(QWidget* widget, TControl* control) {
  widget->setProperty("vclControl", QVariant::fromValue(static_cast<void*>(control)));
}

std::string Describe(const TControl* c) {
  if (!c) return "(none)";
  if (!c->Name.empty()) return c->Name;
  const std::string caption = c->Caption.Utf8();
  return caption.empty() ? std::string("(unnamed control)") : "\"" + caption + "\"";
}

bool IsButton(const QWidget* widget) { return qobject_cast<const QAbstractButton*>(widget) != nullptr; }

void ApplyBackground(QWidget* widget, TColor color) {
  QPalette pal = widget->palette();
  pal.setColor(QPalette::Window, ToQColor(color));
  pal.setColor(QPalette::Base, ToQColor(color));
  widget->setPalette(pal);
  widget->setAutoFillBackground(color != clNone);
}

}  // namespace vcl::qt
