// Standard controls: labels, buttons, check boxes, edits, group boxes,
// panels and scroll bars. One class serves the 8-bit and the wide-text
// variants: texts are wide and take 8-bit (UTF-8) assignments too.
#pragma once

#include <string>
#include <string_view>

#include "platform/vcl/controls.h"

namespace vcl {

using TEllipsisPosition = int;
inline constexpr TEllipsisPosition epNone = 0;
inline constexpr TEllipsisPosition epEndEllipsis = 1;

// A text label. With AutoSize (the default) it takes the size of its text:
// one line, or with WordWrap its width stays and its height fits the lines.
// A right-aligned autosized label keeps its right edge. A fixed-size one-line
// label with epEndEllipsis draws a text too long for it cut short with "…";
// its Caption stays the whole text.
class TLabel : public TControl {
 public:
  explicit TLabel(TWinControl* parent);
  Property<bool> AutoSize;
  Property<bool> WordWrap;
  Property<TAlignment> Alignment;
  Property<bool> Transparent;
  Property<TEllipsisPosition> EllipsisPosition;

 protected:
  void TextChanged() override;

 private:
  void AdjustBounds();
  bool autoSize_ = true;
  bool wordWrap_ = false;
  TAlignment alignment_ = taLeftJustify;
  bool transparent_ = false;
  TEllipsisPosition ellipsis_ = epNone;
};

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOk = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;

// A push button. A click sets its form's ModalResult to the button's own
// (when not mrNone), then fires OnClick.
class TButton : public TWinControl {
 public:
  explicit TButton(TWinControl* parent);
  TModalResult ModalResult = mrNone;
  Property<bool> Default;
  bool Cancel = false;
  void Click() override;

 protected:
  void TextChanged() override;
};

using TCheckBoxState = int;
inline constexpr TCheckBoxState cbUnchecked = 0;
inline constexpr TCheckBoxState cbChecked = 1;
inline constexpr TCheckBoxState cbGrayed = 2;

// A check box. Changing Checked, by the user or by the program, fires OnClick.
class TCheckBox : public TWinControl {
 public:
  explicit TCheckBox(TWinControl* parent);
  Property<bool> Checked;
  Property<TCheckBoxState> State;
  // A user's click: toggles, then OnClick.
  void Click() override;

 protected:
  void TextChanged() override;

 private:
  void SetState(TCheckBoxState state);
  TCheckBoxState state_ = cbUnchecked;
};

// A one-line edit. Text and Caption are the same text; every change fires OnChange.
class TEdit : public TWinControl {
 public:
  explicit TEdit(TWinControl* parent);
  TextProperty Text;
  Property<int> MaxLength;
  Property<bool> ReadOnly;
  TNotifyEvent OnChange;

 protected:
  void TextChanged() override;

 private:
  bool syncing_ = false;
  int maxLength_ = 0;
  bool readOnly_ = false;
};

// A framed group with a caption; children are placed inside it.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TWinControl* parent);

 protected:
  void TextChanged() override;
};

using TBevelCut = int;
inline constexpr TBevelCut bvNone = 0;
inline constexpr TBevelCut bvLowered = 1;
inline constexpr TBevelCut bvRaised = 2;

// A panel: a coloured area with an optional centred caption and bevel.
class TPanel : public TWinControl {
 public:
  explicit TPanel(TWinControl* parent);
  Property<TBevelCut> BevelOuter;
  Property<TBevelCut> BevelInner;
  Property<TAlignment> Alignment;

 protected:
  void TextChanged() override;

 private:
  void ApplyBevel();
  TBevelCut bevelOuter_ = bvRaised;
  TBevelCut bevelInner_ = bvNone;
  TAlignment alignment_ = taCenter;
};

using TScrollBarKind = int;
inline constexpr TScrollBarKind sbHorizontal = 0;
inline constexpr TScrollBarKind sbVertical = 1;

using TScrollCode = int;
inline constexpr TScrollCode scLineUp = 0;
inline constexpr TScrollCode scLineDown = 1;
inline constexpr TScrollCode scPageUp = 2;
inline constexpr TScrollCode scPageDown = 3;
inline constexpr TScrollCode scPosition = 4;
inline constexpr TScrollCode scTrack = 5;
inline constexpr TScrollCode scTop = 6;
inline constexpr TScrollCode scBottom = 7;
inline constexpr TScrollCode scEndScroll = 8;

using TScrollEvent = std::function<void(TObject* Sender, TScrollCode ScrollCode, int& ScrollPos)>;

// A scroll bar. OnScroll comes only from the user's scrolling (the handler may
// change the position it receives); OnChange from every change of Position.
// Position is kept inside Min..Max; a Max below Min throws std::invalid_argument,
// a Min above Max raises Max with it.
class TScrollBar : public TWinControl {
 public:
  explicit TScrollBar(TWinControl* parent);
  Property<TScrollBarKind> Kind;
  Property<int> Min;
  Property<int> Max;
  Property<int> Position;
  Property<int> PageSize;
  Property<int> SmallChange;
  Property<int> LargeChange;
  TScrollEvent OnScroll;
  TNotifyEvent OnChange;

  void SetParams(int position, int min, int max);
  // What the user's scrolling does: OnScroll, then the (possibly changed) position.
  void Scroll(TScrollCode code, int position);

 private:
  void Apply(int position, int min, int max, bool notify);
  TScrollBarKind kind_ = sbHorizontal;
  int min_ = 0, max_ = 100, position_ = 0, pageSize_ = 0, smallChange_ = 1, largeChange_ = 1;
  bool inUserScroll_ = false;
};

}  // namespace vcl
