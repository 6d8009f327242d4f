// The base of every window and control. A control is backed by a real Qt
// widget; its properties live here, so code and tests read them directly.
// Children belong to their parent control: TWinControl::Add<T>() makes one
// and hands back a pointer that stays valid as long as the parent lives.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/vcl/graphics.h"
#include "platform/vcl/property.h"

class QWidget;

namespace vcl {

class TObject {
 public:
  TObject() = default;
  virtual ~TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
};

// Owner is remembered, not owned: whoever made a component frees it.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner = nullptr) : Owner(owner) {}
  TComponent* Owner;
  std::string Name;
  long Tag = 0;
};

using TAnchors = unsigned;
inline constexpr TAnchors akLeft = 1;
inline constexpr TAnchors akTop = 2;
inline constexpr TAnchors akRight = 4;
inline constexpr TAnchors akBottom = 8;

using TAlignment = int;
inline constexpr TAlignment taLeftJustify = 0;
inline constexpr TAlignment taRightJustify = 1;
inline constexpr TAlignment taCenter = 2;

using TMouseButton = int;
inline constexpr TMouseButton mbLeft = 0;
inline constexpr TMouseButton mbRight = 1;
inline constexpr TMouseButton mbMiddle = 2;

using TShiftState = unsigned;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TCanResizeEvent = std::function<void(TObject* Sender, int& NewWidth, int& NewHeight, bool& Resize)>;

// Size limits; 0 means none.
struct TSizeConstraints {
  int MinWidth = 0;
  int MinHeight = 0;
  int MaxWidth = 0;
  int MaxHeight = 0;
};

class TWinControl;

class TControl : public TComponent {
 public:
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }

  Property<int> Left;
  Property<int> Top;
  Property<int> Width;
  Property<int> Height;
  Property<int> ClientWidth;
  Property<int> ClientHeight;
  Property<TAnchors> Anchors;
  Property<bool> Visible;
  Property<bool> Enabled;
  TextProperty Caption;
  TextProperty Hint;
  Property<bool> ShowHint;
  Property<bool> ParentFont;
  Property<TColor> Color;
  Property<TCursor> Cursor;
  int HelpContext = 0;
  TSizeConstraints Constraints;
  TFont* const Font;
  TCanvas* const Canvas;  // measures in this control's font

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TCanResizeEvent OnCanResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;

  // Right and bottom edges in the parent's client coordinates.
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }

  // Moves and sizes the control; anchored children follow.
  virtual void SetBounds(int left, int top, int width, int height);
  void Show() { Visible = true; }
  void Hide() { Visible = false; }
  // Visible here and in every parent up to the form.
  bool Showing() const;
  void BringToFront();
  void Repaint();
  void Refresh() { Repaint(); }
  void Invalidate();
  void Update() { Repaint(); }

  // Gives this control the keyboard focus; its form remembers it as ActiveControl.
  void SetFocus();
  bool Focused() const;

  // Fires OnClick as a click by the user does (without the checks a user meets:
  // see ScriptedUser for those).
  virtual void Click();

  // The backing widget, for grabbing pictures and for the platform's own code.
  QWidget* Widget() const { return widget_; }
  // Renders the control as it looks now into a PNG file.
  bool GrabToPng(const std::string& path) const;

 protected:
  // widget: the new backing widget, owned by this control from now on.
  TControl(TWinControl* parent, QWidget* widget);

  // Called after a size change (anchors, OnResize).
  virtual void Resized(int oldWidth, int oldHeight);
  // Called after the text changed.
  virtual void TextChanged() {}
  // Called after the font changed (own or inherited).
  virtual void FontChanged();
  // Client size from outer size; a form has a frame.
  virtual int FrameWidth() const { return 0; }
  virtual int FrameHeight() const { return 0; }
  // Pushes the bounds to the widget.
  virtual void ApplyGeometry();
  virtual void ApplyVisible();
  // Asks OnCanResize and the constraints; false refuses the size.
  bool CheckResize(int& width, int& height);
  // Bounds change without resetting the anchor base (anchor moves).
  void MoveByAnchors(int left, int top, int width, int height);

  // The widget reports double clicks itself (after its own hit testing).
  bool ownsDoubleClick_ = false;
  std::u16string caption_;
  std::u16string hint_;
  bool visible_ = true;
  bool enabled_ = true;
  TColor color_ = clBtnFace;

 private:
  friend class TWinControl;
  friend class TForm;
  friend class MouseForwarder;
  void ParentResized(int parentWidth, int parentHeight);
  void SetBoundsInternal(int left, int top, int width, int height, bool resetBase);
  void ResetAnchorBase();
  void InheritFont(const TFont& font);
  void ApplyHint();

  TWinControl* parent_;
  QWidget* widget_;
  std::unique_ptr<TFont> font_;
  std::unique_ptr<TCanvas> canvas_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  TAnchors anchors_ = akLeft | akTop;
  // Bounds and parent client size when the program last placed the control.
  int baseLeft_ = 0, baseTop_ = 0, baseWidth_ = 0, baseHeight_ = 0;
  int baseParentWidth_ = 0, baseParentHeight_ = 0;
  bool showHint_ = false;
  bool parentFont_ = true;
  bool settingFont_ = false;
  TCursor cursor_ = crDefault;
};

// A control that holds controls.
class TWinControl : public TControl {
 public:
  ~TWinControl() override;

  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto control = std::make_unique<T>(this, std::forward<Args>(args)...);
    T* raw = control.get();
    children_.push_back(std::move(control));
    return raw;
  }

  int ControlCount() const { return static_cast<int>(children_.size()); }
  TControl* Controls(int index) const { return children_.at(static_cast<std::size_t>(index)).get(); }
  // Destroys a child made by Add.
  void RemoveControl(TControl* control);
  // The control of this Name among the children and their children; null for none.
  TControl* FindChildControl(std::string_view name) const;


 protected:
  TWinControl(TWinControl* parent, QWidget* widget);
  // A control inside took the focus; forms remember it.
  virtual void ChildFocused(TControl* control);
  void Resized(int oldWidth, int oldHeight) override;
  void FontChanged() override;

 private:
  friend class TControl;
  std::vector<std::unique_ptr<TControl>> children_;
};

}  // namespace vcl
