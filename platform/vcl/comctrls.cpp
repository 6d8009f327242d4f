#include "platform/vcl/comctrls.h"

#include <QBitmap>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QTextBrowser>
#include <QToolButton>

#include <algorithm>

#include "platform/vcl/qt_support.h"
#include "platform/vcl/rtf.h"

namespace vcl {

// --- TProgressBar

TProgressBar::TProgressBar(TWinControl* parent) : TWinControl(parent, new QProgressBar) {
  static_cast<QProgressBar*>(Widget())->setTextVisible(false);
  Min.Bind([this] { return min_; }, [this](const int& v) { min_ = v; max_ = std::max(max_, v); Apply(); });
  Max.Bind([this] { return max_; }, [this](const int& v) { max_ = v; min_ = std::min(min_, v); Apply(); });
  Position.Bind([this] { return position_; }, [this](const int& v) { position_ = v; Apply(); });
  Smooth.Bind([this] { return smooth_; }, [this](const bool& v) { smooth_ = v; });
  Step.Bind([this] { return step_; }, [this](const int& v) { step_ = v; });
  Apply();
  SetBounds(0, 0, 150, 17);
}

void TProgressBar::Apply() {
  position_ = std::clamp(position_, min_, max_);
  auto* w = static_cast<QProgressBar*>(Widget());
  w->setRange(min_, max_);
  w->setValue(position_);
}

void TProgressBar::StepIt() {
  int next = position_ + step_;
  position_ = next > max_ ? min_ + (next - max_) % std::max(1, max_ - min_) : next;
  Apply();
}

// --- TToolBar

TToolBar::TToolBar(TWinControl* parent) : TWinControl(parent, new QWidget) {
  ShowCaptions.Bind([this] { return showCaptions_; }, [this](const bool& v) { showCaptions_ = v; Relayout(); });
  List.Bind([this] { return list_; }, [this](const bool& v) { list_ = v; Relayout(); });
  ButtonWidth.Bind([this] { return buttonWidth_; }, [this](const int& v) { buttonWidth_ = v; Relayout(); });
  ButtonHeight.Bind([this] { return buttonHeight_; }, [this](const int& v) { buttonHeight_ = v; Relayout(); });
  Images.Bind([this] { return images_; }, [this](TImageList* const& v) { images_ = v; Relayout(); });
  SetBounds(0, 0, 150, 29);
}

TToolBar::~TToolBar() {
  // The buttons outlive this part of the bar (its base destroys them).
  for (TToolButton* b : buttons_) b->bar_ = nullptr;
}

void TToolBar::Relayout() {
  int x = 0;
  for (TToolButton* b : buttons_) {
    if (!b->Visible) continue;
    int w = b->style_ == tbsSeparator ? 8 : buttonWidth_;
    b->SetBounds(x, 2, w, buttonHeight_);
    b->ApplyFace();
    x += w;
  }
}

// --- TToolButton

namespace {

QIcon IconFrom(const TImageList* list, int index) {
  TBitmap bmp;
  if (!list || !list->GetBitmap(index, &bmp)) return QIcon();
  QPixmap pm = QPixmap::fromImage(bmp.Image());
  if (const TBitmap* mask = list->Mask(index)) {
    // Black in the mask is opaque.
    QImage m = mask->Image().convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    m.invertPixels();
    pm.setMask(QBitmap::fromImage(m));
  }
  return QIcon(pm);
}

}  // namespace

TToolButton::TToolButton(TWinControl* parent)
    : TControl(parent, new QToolButton), bar_(dynamic_cast<TToolBar*>(parent)) {
  auto* w = static_cast<QToolButton*>(Widget());
  w->setAutoRaise(true);
  QObject::connect(w, &QToolButton::clicked, [this] { Click(); });
  ImageIndex.Bind([this] { return imageIndex_; }, [this](const int& v) { imageIndex_ = v; ApplyFace(); });
  Style.Bind([this] { return style_; },
             [this](const TToolButtonStyle& v) {
               style_ = v;
               if (bar_) bar_->Relayout();
             });
  Visible.Bind([this] { return visible_; },
               [this](const bool& v) {
                 visible_ = v;
                 ApplyVisible();
                 if (bar_) bar_->Relayout();
               });
  if (bar_) {
    bar_->buttons_.push_back(this);
    bar_->Relayout();
  }
}

TToolButton::~TToolButton() {
  if (bar_) {
    auto& list = bar_->buttons_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

void TToolButton::TextChanged() { ApplyFace(); }

void TToolButton::ApplyFace() {
  auto* w = static_cast<QToolButton*>(Widget());
  bool captions = bar_ ? bar_->showCaptions_ : true;
  bool list = bar_ ? bar_->list_ : false;
  w->setText(captions ? qt::ToQ(caption_) : QString());
  QIcon icon = IconFrom(bar_ ? bar_->images_ : nullptr, imageIndex_);
  w->setIcon(icon);
  if (bar_ && bar_->images_) w->setIconSize(QSize(bar_->images_->Width, bar_->images_->Height));
  if (icon.isNull()) {
    w->setToolButtonStyle(Qt::ToolButtonTextOnly);
  } else if (!captions) {
    w->setToolButtonStyle(Qt::ToolButtonIconOnly);
  } else {
    w->setToolButtonStyle(list ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextUnderIcon);
  }
}

// --- TRichEdit

TRichEdit::TRichEdit(TWinControl* parent) : TWinControl(parent, new QTextBrowser) {
  auto* w = static_cast<QTextBrowser*>(Widget());
  w->setOpenLinks(false);
  w->setReadOnly(false);
  ReadOnly.Bind([this] { return readOnly_; },
                [this](const bool& v) {
                  readOnly_ = v;
                  static_cast<QTextBrowser*>(Widget())->setReadOnly(v);
                });
  ScrollBars.Bind([this] { return scrollBars_; },
                  [this](const TScrollStyle& v) {
                    scrollBars_ = v;
                    auto* tb = static_cast<QTextBrowser*>(Widget());
                    tb->setVerticalScrollBarPolicy((v & ssVertical) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
                    tb->setHorizontalScrollBarPolicy((v & ssHorizontal) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
                  });
  WordWrap.Bind([this] { return wordWrap_; },
                [this](const bool& v) {
                  wordWrap_ = v;
                  static_cast<QTextBrowser*>(Widget())->setLineWrapMode(v ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
                });
  Text.Bind([this] { return PlainText(); }, [this](const std::u16string& v) { SetTextBuf(win::Utf16ToUtf8(v)); });
  color_ = clWindow;
  SetBounds(0, 0, 185, 89);
}

void TRichEdit::SetTextBuf(std::string_view bytes) {
  auto* w = static_cast<QTextBrowser*>(Widget());
  if (rtf::LooksLikeRtf(bytes)) {
    w->setHtml(QString::fromStdString(rtf::ToHtml(rtf::Parse(bytes))));
  } else {
    // Plain 8-bit text is in the system code page, UTF-8 here.
    w->setPlainText(qt::ToQ(win::Utf8ToUtf16(bytes)));
  }
}

void TRichEdit::Clear() { static_cast<QTextBrowser*>(Widget())->clear(); }

std::u16string TRichEdit::PlainText() const {
  return qt::FromQ(static_cast<QTextBrowser*>(Widget())->toPlainText());
}

}  // namespace vcl
