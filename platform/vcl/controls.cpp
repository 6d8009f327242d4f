#include "platform/vcl/controls.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <algorithm>

#include "platform/vcl/qt_support.h"

namespace vcl {
namespace {

TShiftState ShiftOf(const QMouseEvent* e) {
  TShiftState s = 0;
  Qt::KeyboardModifiers m = e->modifiers();
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  Qt::MouseButtons b = e->buttons();
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TMouseButton ButtonOf(const QMouseEvent* e) {
  switch (e->button()) {
    case Qt::RightButton: return mbRight;
    case Qt::MiddleButton: return mbMiddle;
    default: return mbLeft;
  }
}

}  // namespace

// Turns the widget's mouse events into the control's events without taking
// them from the widget.
class MouseForwarder : public QObject {
 public:
  MouseForwarder(TControl* control, QWidget* widget, bool clickOnRelease)
      : QObject(widget), control_(control), clickOnRelease_(clickOnRelease) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        pressed_ = true;
        if (control_->OnMouseDown) {
          QPoint p = e->position().toPoint();
          control_->OnMouseDown(control_, ButtonOf(e), ShiftOf(e), p.x(), p.y());
        }
        break;
      }
      case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        QPoint p = e->position().toPoint();
        bool inside = static_cast<QWidget*>(parent())->rect().contains(p);
        if (pressed_ && inside && clickOnRelease_ && e->button() == Qt::LeftButton && control_->OnClick) {
          control_->OnClick(control_);
        }
        pressed_ = false;
        if (control_->OnMouseUp) control_->OnMouseUp(control_, ButtonOf(e), ShiftOf(e), p.x(), p.y());
        break;
      }
      case QEvent::MouseButtonDblClick: {
        // The second press of a double click is a mouse down too, marked as double.
        auto* e = static_cast<QMouseEvent*>(event);
        if (control_->OnMouseDown) {
          QPoint p = e->position().toPoint();
          control_->OnMouseDown(control_, ButtonOf(e), ShiftOf(e) | ssDouble, p.x(), p.y());
        }
        if (clickOnRelease_ && !control_->ownsDoubleClick_ && control_->OnDblClick) control_->OnDblClick(control_);
        break;
      }
      case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (control_->OnMouseMove) {
          QPoint p = e->position().toPoint();
          control_->OnMouseMove(control_, ShiftOf(e), p.x(), p.y());
        }
        break;
      }
      default:
        break;
    }
    return false;
  }

 private:
  TControl* control_;
  bool clickOnRelease_;
  bool pressed_ = false;
};

TControl::TControl(TWinControl* parent, QWidget* widget)
    : TComponent(parent),
      Font(new TFont),
      Canvas(new TCanvas),
      parent_(parent),
      widget_(widget),
      font_(Font),
      canvas_(Canvas) {
  if (parent_) {
    widget_->setParent(parent_->Widget());
    widget_->setVisible(true);
  }
  widget_->setMouseTracking(true);
  // A click belongs to the control under the mouse, never also to its parent.
  widget_->setAttribute(Qt::WA_NoMousePropagation);
  qt::SetControlOf(widget_, this);
  widget_->installEventFilter(new MouseForwarder(this, widget_, !qt::IsButton(widget_)));

  Left.Bind([this] { return left_; }, [this](const int& v) { SetBounds(v, top_, width_, height_); });
  Top.Bind([this] { return top_; }, [this](const int& v) { SetBounds(left_, v, width_, height_); });
  Width.Bind([this] { return width_; }, [this](const int& v) { SetBounds(left_, top_, v, height_); });
  Height.Bind([this] { return height_; }, [this](const int& v) { SetBounds(left_, top_, width_, v); });
  ClientWidth.Bind([this] { return width_ - FrameWidth(); },
                   [this](const int& v) { SetBounds(left_, top_, v + FrameWidth(), height_); });
  ClientHeight.Bind([this] { return height_ - FrameHeight(); },
                    [this](const int& v) { SetBounds(left_, top_, width_, v + FrameHeight()); });
  Anchors.Bind([this] { return anchors_; },
               [this](const TAnchors& v) {
                 anchors_ = v;
                 ResetAnchorBase();
               });
  Visible.Bind([this] { return visible_; },
               [this](const bool& v) {
                 visible_ = v;
                 ApplyVisible();
               });
  Enabled.Bind([this] { return enabled_; },
               [this](const bool& v) {
                 enabled_ = v;
                 widget_->setEnabled(v);
               });
  Caption.Bind([this] { return caption_; },
               [this](const std::u16string& v) {
                 caption_ = v;
                 TextChanged();
               });
  Hint.Bind([this] { return hint_; },
            [this](const std::u16string& v) {
              hint_ = v;
              ApplyHint();
            });
  ShowHint.Bind([this] { return showHint_; },
                [this](const bool& v) {
                  showHint_ = v;
                  ApplyHint();
                });
  ParentFont.Bind([this] { return parentFont_; },
                  [this](const bool& v) {
                    parentFont_ = v;
                    if (v && parent_) InheritFont(*parent_->Font);
                  });
  Color.Bind([this] { return color_; },
             [this](const TColor& v) {
               color_ = v;
               qt::ApplyBackground(widget_, v);
             });
  Cursor.Bind([this] { return cursor_; },
              [this](const TCursor& v) {
                cursor_ = v;
                if (v == crDefault) {
                  widget_->unsetCursor();
                } else {
                  widget_->setCursor(qt::ToQCursor(v));
                }
              });

  font_->OnChange = [this] {
    if (!settingFont_) parentFont_ = false;
    FontChanged();
  };
  if (parent_) InheritFont(*parent_->Font);
  widget_->setFont(font_->ToQFont());
  canvas_->Font->Assign(*font_);
  ResetAnchorBase();
}

TControl::~TControl() {
  font_->OnChange = nullptr;
  // The derived parts are gone already: nothing the widget says may reach them.
  QObject::disconnect(widget_, nullptr, nullptr, nullptr);
  widget_->blockSignals(true);
  delete widget_;
}

void TControl::ApplyHint() {
  // Hints break their lines with CR LF; a tooltip wants LF alone.
  QString tip = showHint_ ? qt::ToQ(hint_) : QString();
  tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  widget_->setToolTip(tip);
}

void TControl::InheritFont(const TFont& font) {
  settingFont_ = true;
  font_->Assign(font);
  settingFont_ = false;
  parentFont_ = true;
}

void TControl::FontChanged() {
  widget_->setFont(font_->ToQFont());
  QPalette pal = widget_->palette();
  QColor text = qt::ToQColor(font_->Color);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) pal.setColor(role, text);
  widget_->setPalette(pal);
  canvas_->Font->Assign(*font_);
  TextChanged();
}

bool TControl::Showing() const {
  if (!visible_) return false;
  return parent_ ? parent_->Showing() : true;
}

void TControl::BringToFront() { widget_->raise(); }
void TControl::Repaint() { widget_->repaint(); }
void TControl::Invalidate() { widget_->update(); }

void TControl::SetFocus() {
  widget_->setFocus(Qt::OtherFocusReason);
  if (parent_) parent_->ChildFocused(this);
}

bool TControl::Focused() const {
  const TControl* top = this;
  while (top->parent_) top = top->parent_;
  return top->widget_->focusWidget() == widget_;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

bool TControl::GrabToPng(const std::string& path) const {
  return widget_->grab().save(QString::fromStdString(path), "PNG");
}

void TControl::SetBounds(int left, int top, int width, int height) {
  SetBoundsInternal(left, top, width, height, true);
}

void TControl::MoveByAnchors(int left, int top, int width, int height) {
  SetBoundsInternal(left, top, width, height, false);
}

bool TControl::CheckResize(int& width, int& height) {
  bool resize = true;
  if (OnCanResize) OnCanResize(this, width, height, resize);
  if (!resize) return false;
  if (Constraints.MinWidth > 0) width = std::max(width, Constraints.MinWidth);
  if (Constraints.MinHeight > 0) height = std::max(height, Constraints.MinHeight);
  if (Constraints.MaxWidth > 0) width = std::min(width, Constraints.MaxWidth);
  if (Constraints.MaxHeight > 0) height = std::min(height, Constraints.MaxHeight);
  return true;
}

void TControl::SetBoundsInternal(int left, int top, int width, int height, bool resetBase) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  if (width != width_ || height != height_) {
    if (!CheckResize(width, height)) {
      width = width_;
      height = height_;
    }
  }
  int oldWidth = width_, oldHeight = height_;
  bool moved = left != left_ || top != top_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  if (moved || width != oldWidth || height != oldHeight) ApplyGeometry();
  if (resetBase) ResetAnchorBase();
  if (width != oldWidth || height != oldHeight) Resized(oldWidth, oldHeight);
}

void TControl::ResetAnchorBase() {
  baseLeft_ = left_;
  baseTop_ = top_;
  baseWidth_ = width_;
  baseHeight_ = height_;
  if (parent_) {
    baseParentWidth_ = parent_->ClientWidth;
    baseParentHeight_ = parent_->ClientHeight;
  }
}

void TControl::ParentResized(int parentWidth, int parentHeight) {
  int dw = parentWidth - baseParentWidth_;
  int dh = parentHeight - baseParentHeight_;
  int l = baseLeft_, t = baseTop_, w = baseWidth_, h = baseHeight_;
  if ((anchors_ & akLeft) && (anchors_ & akRight)) {
    w += dw;
  } else if (anchors_ & akRight) {
    l += dw;
  } else if (!(anchors_ & akLeft)) {
    l += dw / 2;
  }
  if ((anchors_ & akTop) && (anchors_ & akBottom)) {
    h += dh;
  } else if (anchors_ & akBottom) {
    t += dh;
  } else if (!(anchors_ & akTop)) {
    t += dh / 2;
  }
  MoveByAnchors(l, t, w, h);
}

void TControl::Resized(int, int) {
  if (OnResize) OnResize(this);
}

void TControl::ApplyGeometry() {
  widget_->setGeometry(left_, top_, std::max(0, width_ - FrameWidth()), std::max(0, height_ - FrameHeight()));
}

void TControl::ApplyVisible() { widget_->setVisible(visible_); }

TWinControl::TWinControl(TWinControl* parent, QWidget* widget) : TControl(parent, widget) {}

TWinControl::~TWinControl() {
  // Children go first: each deletes its own widget while ours still exists.
  while (!children_.empty()) children_.pop_back();
}

void TWinControl::RemoveControl(TControl* control) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [control](const std::unique_ptr<TControl>& c) { return c.get() == control; });
  if (it != children_.end()) children_.erase(it);
}

TControl* TWinControl::FindChildControl(std::string_view name) const {
  for (const auto& child : children_) {
    if (child->Name == name) return child.get();
    if (auto* inner = dynamic_cast<const TWinControl*>(child.get())) {
      if (TControl* found = inner->FindChildControl(name)) return found;
    }
  }
  return nullptr;
}

void TWinControl::ChildFocused(TControl* control) {
  if (Parent()) Parent()->ChildFocused(control);
}

void TWinControl::Resized(int oldWidth, int oldHeight) {
  int cw = ClientWidth, ch = ClientHeight;
  for (auto& child : children_) child->ParentResized(cw, ch);
  TControl::Resized(oldWidth, oldHeight);
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (auto& child : children_) {
    if (child->ParentFont) child->InheritFont(*Font);
  }
}

}  // namespace vcl
