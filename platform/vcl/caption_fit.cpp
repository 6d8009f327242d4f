#include "platform/vcl/caption_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

#include "platform/vcl/qt_support.h"

namespace vcl {
namespace {

// The text as drawn: "&x" marks x as the access key, "&&" is one "&".
QString Shown(const QString& text) {
  QString shown;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

std::string Cut(const TControl& c, const QString& text, const char* what, int needed, int has) {
  return qt::Describe(&c) + ": \"" + text.toStdString() + "\" needs " + std::to_string(needed) + " px " + what +
         ", has " + std::to_string(has);
}

void CheckText(const TControl& c, std::vector<std::string>* cut) {
  QWidget* w = c.Widget();
  const QFontMetrics fm(w->font());
  if (auto* label = qobject_cast<QLabel*>(w)) {
    const QString text = label->text();
    if (text.isEmpty()) return;
    if (label->wordWrap()) {
      const QRect r = fm.boundingRect(QRect(0, 0, std::max(1, c.Width.Get()), 1 << 20), Qt::TextWordWrap, text);
      if (r.width() > c.Width) cut->push_back(Cut(c, text, "wide", r.width(), c.Width));
      if (r.height() > c.Height) cut->push_back(Cut(c, text, "high", r.height(), c.Height));
    } else {
      // Measured as the label sizes itself; a lost fraction of a pixel cuts nothing.
      int wide = 0;
      const QStringList lines = text.split(u'\n');
      for (const QString& line : lines) wide = std::max(wide, fm.horizontalAdvance(line));
      const int high = fm.height() * static_cast<int>(lines.size());
      // A label that ends a long text with "…" shows that it is cut.
      if (wide > c.Width && !qt::LabelElides(w)) cut->push_back(Cut(c, text, "wide", wide, c.Width));
      if (high > c.Height) cut->push_back(Cut(c, text, "high", high, c.Height));
    }
    return;
  }
  const int needed = CaptionWidth(c);
  if (needed == 0) return;
  const QString text = Shown(qt::ToQ(std::u16string(c.Caption)));
  if (needed > c.Width) cut->push_back(Cut(c, text, "wide", needed, c.Width));
  if (fm.height() > c.Height) cut->push_back(Cut(c, text, "high", fm.height(), c.Height));
}

void Walk(const TControl& c, bool root, std::vector<std::string>* cut) {
  if (!root) {
    if (!c.Visible) return;
    const TWinControl* parent = c.Parent();
    if (parent && (c.Left < 0 || c.Top < 0 || c.Right() > parent->ClientWidth || c.Bottom() > parent->ClientHeight)) {
      cut->push_back(qt::Describe(&c) + ": reaches out of " + qt::Describe(parent) + " (" +
                     std::to_string(c.Right()) + " x " + std::to_string(c.Bottom()) + " in " +
                     std::to_string(parent->ClientWidth) + " x " + std::to_string(parent->ClientHeight) + ")");
    }
    CheckText(c, cut);
  }
  if (auto* w = dynamic_cast<const TWinControl*>(&c)) {
    for (int i = 0; i < w->ControlCount(); ++i) Walk(*w->Controls(i), false, cut);
  }
}

}  // namespace

int CaptionWidth(const TControl& c) {
  QWidget* w = c.Widget();
  const QStyle* style = w->style();
  const QFontMetrics fm(w->font());
  if (auto* box = qobject_cast<QGroupBox*>(w)) {
    const QString text = Shown(box->title());
    // The frame's corner and the title's margins on both sides.
    return text.isEmpty() ? 0 : fm.horizontalAdvance(text) + 16;
  }
  auto* button = qobject_cast<QAbstractButton*>(w);
  if (!button) return 0;
  const QString text = Shown(button->text());
  if (text.isEmpty()) return 0;
  int needed = fm.horizontalAdvance(text);
  if (qobject_cast<QCheckBox*>(w)) {
    needed += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) +
              style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
  } else if (auto* tool = qobject_cast<QToolButton*>(w)) {
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return 0;
    if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && !tool->icon().isNull())
      needed += tool->iconSize().width() + 4;
    needed += 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w) + 4;
  } else {
    needed += style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
              2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
  }
  return needed;
}

void FitCaption(TControl& control, std::u16string_view text) {
  control.Caption = std::u16string(text);
  const int needed = CaptionWidth(control);
  if (needed <= control.Width) return;
  const QFontMetrics fm(control.Widget()->font());
  const QString whole = qt::ToQ(text);
  const QString shown = Shown(whole);
  const int margins = needed - fm.horizontalAdvance(shown);
  control.Caption =
      qt::FromQ(fm.elidedText(whole, Qt::ElideRight, std::max(0, control.Width - margins), Qt::TextShowMnemonic));
  control.Hint = qt::FromQ(shown);
  control.ShowHint = true;
}

std::vector<std::string> CutTexts(const TControl& window) {
  std::vector<std::string> cut;
  Walk(window, true, &cut);
  return cut;
}

}  // namespace vcl
