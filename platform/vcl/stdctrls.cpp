#include "platform/vcl/stdctrls.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <stdexcept>

#include "platform/vcl/forms.h"
#include "platform/vcl/qt_support.h"

namespace vcl {

// --- TLabel

namespace {

// A plain label that can draw a text too long for it cut short with "…".
class EllipsisLabel : public QLabel {
 public:
  bool elide = false;

 protected:
  void paintEvent(QPaintEvent* event) override {
    const QRect room = contentsRect();
    if (!elide || wordWrap() || fontMetrics().horizontalAdvance(text()) <= room.width()) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(), shown,
                          foregroundRole());
  }
};

}  // namespace

bool qt::LabelElides(const QWidget* widget) {
  auto* label = dynamic_cast<const EllipsisLabel*>(widget);
  return label && label->elide && !label->wordWrap();
}

TLabel::TLabel(TWinControl* parent) : TControl(parent, new EllipsisLabel) {
  auto* w = static_cast<QLabel*>(Widget());
  w->setTextFormat(Qt::PlainText);
  w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  w->setAutoFillBackground(false);
  AutoSize.Bind([this] { return autoSize_; }, [this](const bool& v) { autoSize_ = v; AdjustBounds(); });
  WordWrap.Bind([this] { return wordWrap_; },
                [this](const bool& v) {
                  wordWrap_ = v;
                  static_cast<QLabel*>(Widget())->setWordWrap(v);
                  AdjustBounds();
                });
  Alignment.Bind([this] { return alignment_; },
                 [this](const TAlignment& v) {
                   alignment_ = v;
                   Qt::Alignment h = v == taRightJustify ? Qt::AlignRight : v == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
                   static_cast<QLabel*>(Widget())->setAlignment(h | Qt::AlignTop);
                   AdjustBounds();
                 });
  Transparent.Bind([this] { return transparent_; }, [this](const bool& v) { transparent_ = v; });
  EllipsisPosition.Bind([this] { return ellipsis_; },
                        [this](const TEllipsisPosition& v) {
                          ellipsis_ = v;
                          static_cast<EllipsisLabel*>(Widget())->elide = v == epEndEllipsis;
                          Widget()->update();
                        });
  SetBounds(0, 0, 0, 0);
  AdjustBounds();
}

void TLabel::TextChanged() {
  static_cast<QLabel*>(Widget())->setText(qt::ToQ(caption_));
  AdjustBounds();
}

void TLabel::AdjustBounds() {
  if (!autoSize_) return;
  // An empty label still measures as one blank, so it keeps a height.
  std::u16string text = caption_.empty() ? std::u16string(u" ") : caption_;
  QFontMetrics fm(Font->ToQFont());
  int w, h;
  if (wordWrap_) {
    w = Width;
    QRect r = fm.boundingRect(QRect(0, 0, std::max(1, w), 1 << 20), Qt::TextWordWrap, qt::ToQ(text));
    h = r.height();
  } else {
    w = fm.horizontalAdvance(qt::ToQ(text));
    h = fm.height();
  }
  int left = Left;
  if (!wordWrap_ && alignment_ == taRightJustify) left += Width - w;
  SetBounds(left, Top, w, h);
}

// --- TButton

TButton::TButton(TWinControl* parent) : TWinControl(parent, new QPushButton) {
  auto* w = static_cast<QPushButton*>(Widget());
  w->setAutoDefault(false);
  QObject::connect(w, &QPushButton::clicked, [this] { Click(); });
  Default.Bind([this] { return static_cast<QPushButton*>(Widget())->isDefault(); },
               [this](const bool& v) { static_cast<QPushButton*>(Widget())->setDefault(v); });
  SetBounds(0, 0, 75, 25);
}

void TButton::Click() {
  if (ModalResult != mrNone) {
    if (TForm* form = GetParentForm(this)) form->ModalResult = ModalResult;
  }
  TControl::Click();
}

void TButton::TextChanged() { static_cast<QPushButton*>(Widget())->setText(qt::ToQ(caption_)); }

// --- TCheckBox

TCheckBox::TCheckBox(TWinControl* parent) : TWinControl(parent, new QCheckBox) {
  auto* w = static_cast<QCheckBox*>(Widget());
  // Qt has toggled the box already when clicked arrives; keep our state in step.
  QObject::connect(w, &QCheckBox::clicked, [this](bool checked) {
    state_ = checked ? cbChecked : cbUnchecked;
    TControl::Click();
  });
  Checked.Bind([this] { return state_ == cbChecked; },
               [this](const bool& v) { SetState(v ? cbChecked : cbUnchecked); });
  State.Bind([this] { return state_; }, [this](const TCheckBoxState& v) { SetState(v); });
  SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetState(TCheckBoxState state) {
  if (state == state_) return;
  state_ = state;
  auto* w = static_cast<QCheckBox*>(Widget());
  w->blockSignals(true);
  w->setTristate(state == cbGrayed);
  w->setCheckState(state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  w->blockSignals(false);
  TControl::Click();
}

void TCheckBox::Click() { Checked = !Checked; }

void TCheckBox::TextChanged() { static_cast<QCheckBox*>(Widget())->setText(qt::ToQ(caption_)); }

// --- TEdit

TEdit::TEdit(TWinControl* parent) : TWinControl(parent, new QLineEdit) {
  auto* w = static_cast<QLineEdit*>(Widget());
  QObject::connect(w, &QLineEdit::textChanged, [this](const QString& text) {
    if (syncing_) return;
    caption_ = qt::FromQ(text);
    if (OnChange) OnChange(this);
  });
  Text.Bind([this] { return caption_; }, [this](const std::u16string& v) { Caption = v; });
  MaxLength.Bind([this] { return maxLength_; },
                 [this](const int& v) {
                   maxLength_ = v;
                   static_cast<QLineEdit*>(Widget())->setMaxLength(v > 0 ? v : 32767);
                 });
  ReadOnly.Bind([this] { return readOnly_; },
                [this](const bool& v) {
                  readOnly_ = v;
                  static_cast<QLineEdit*>(Widget())->setReadOnly(v);
                });
  color_ = clWindow;
  SetBounds(0, 0, 121, 21);
}

void TEdit::TextChanged() {
  auto* w = static_cast<QLineEdit*>(Widget());
  QString text = qt::ToQ(caption_);
  if (w->text() == text) return;
  syncing_ = true;
  w->setText(text);
  syncing_ = false;
  if (OnChange) OnChange(this);
}

// --- TGroupBox

TGroupBox::TGroupBox(TWinControl* parent) : TWinControl(parent, new QGroupBox) {
  SetBounds(0, 0, 185, 105);
}

void TGroupBox::TextChanged() { static_cast<QGroupBox*>(Widget())->setTitle(qt::ToQ(caption_)); }

// --- TPanel

TPanel::TPanel(TWinControl* parent) : TWinControl(parent, new QLabel) {
  auto* w = static_cast<QLabel*>(Widget());
  w->setTextFormat(Qt::PlainText);
  w->setAlignment(Qt::AlignCenter);
  BevelOuter.Bind([this] { return bevelOuter_; }, [this](const TBevelCut& v) { bevelOuter_ = v; ApplyBevel(); });
  BevelInner.Bind([this] { return bevelInner_; }, [this](const TBevelCut& v) { bevelInner_ = v; ApplyBevel(); });
  Alignment.Bind([this] { return alignment_; },
                 [this](const TAlignment& v) {
                   alignment_ = v;
                   Qt::Alignment h = v == taRightJustify ? Qt::AlignRight : v == taLeftJustify ? Qt::AlignLeft : Qt::AlignHCenter;
                   static_cast<QLabel*>(Widget())->setAlignment(h | Qt::AlignVCenter);
                 });
  ApplyBevel();
  Color = clBtnFace;
  SetBounds(0, 0, 185, 41);
}

void TPanel::ApplyBevel() {
  auto* w = static_cast<QLabel*>(Widget());
  TBevelCut cut = bevelOuter_ != bvNone ? bevelOuter_ : bevelInner_;
  if (cut == bvNone) {
    w->setFrameStyle(QFrame::NoFrame);
  } else {
    w->setFrameStyle(QFrame::Panel | (cut == bvLowered ? QFrame::Sunken : QFrame::Raised));
  }
}

void TPanel::TextChanged() { static_cast<QLabel*>(Widget())->setText(qt::ToQ(caption_)); }

// --- TScrollBar

TScrollBar::TScrollBar(TWinControl* parent) : TWinControl(parent, new QScrollBar(Qt::Horizontal)) {
  auto* w = static_cast<QScrollBar*>(Widget());
  w->setRange(min_, max_);
  QObject::connect(w, &QScrollBar::actionTriggered, [this, w](int action) {
    if (inUserScroll_) return;
    TScrollCode code = scPosition;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: code = scLineDown; break;
      case QAbstractSlider::SliderSingleStepSub: code = scLineUp; break;
      case QAbstractSlider::SliderPageStepAdd: code = scPageDown; break;
      case QAbstractSlider::SliderPageStepSub: code = scPageUp; break;
      case QAbstractSlider::SliderToMinimum: code = scTop; break;
      case QAbstractSlider::SliderToMaximum: code = scBottom; break;
      case QAbstractSlider::SliderMove: code = scTrack; break;
      default: break;
    }
    int pos = w->sliderPosition();
    if (OnScroll) OnScroll(this, code, pos);
    pos = std::clamp(pos, min_, max_);
    w->setSliderPosition(pos);
    if (pos != position_) {
      position_ = pos;
      if (OnChange) OnChange(this);
    }
  });
  Kind.Bind([this] { return kind_; },
            [this](const TScrollBarKind& v) {
              kind_ = v;
              static_cast<QScrollBar*>(Widget())->setOrientation(v == sbVertical ? Qt::Vertical : Qt::Horizontal);
            });
  Min.Bind([this] { return min_; }, [this](const int& v) { Apply(position_, v, std::max(v, max_), true); });
  Max.Bind([this] { return max_; }, [this](const int& v) { Apply(position_, min_, v, true); });
  Position.Bind([this] { return position_; }, [this](const int& v) { Apply(v, min_, max_, true); });
  PageSize.Bind([this] { return pageSize_; },
                [this](const int& v) {
                  pageSize_ = v;
                  static_cast<QScrollBar*>(Widget())->setPageStep(std::max(1, v));
                });
  SmallChange.Bind([this] { return smallChange_; },
                   [this](const int& v) {
                     smallChange_ = v;
                     static_cast<QScrollBar*>(Widget())->setSingleStep(v);
                   });
  LargeChange.Bind([this] { return largeChange_; },
                   [this](const int& v) {
                     largeChange_ = v;
                     if (pageSize_ == 0) static_cast<QScrollBar*>(Widget())->setPageStep(v);
                   });
  SetBounds(0, 0, 121, 17);
}

void TScrollBar::SetParams(int position, int min, int max) { Apply(position, min, max, true); }

void TScrollBar::Apply(int position, int min, int max, bool notify) {
  if (max < min) throw std::invalid_argument("Scroll bar property out of range");
  min_ = min;
  max_ = max;
  int pos = std::clamp(position, min, max);
  bool changed = pos != position_;
  position_ = pos;
  auto* w = static_cast<QScrollBar*>(Widget());
  w->blockSignals(true);
  w->setRange(min, max);
  w->setValue(pos);
  w->blockSignals(false);
  if (changed && notify && OnChange) OnChange(this);
}

void TScrollBar::Scroll(TScrollCode code, int position) {
  int pos = position;
  if (OnScroll) OnScroll(this, code, pos);
  inUserScroll_ = true;
  Apply(pos, min_, max_, true);
  inUserScroll_ = false;
}

}  // namespace vcl
