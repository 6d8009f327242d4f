// Common controls: progress bar, tool bar with its buttons, and the rich-text
// view.
#pragma once

#include <string>
#include <string_view>

#include "platform/vcl/controls.h"
#include "platform/vcl/imglist.h"

namespace vcl {

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TWinControl* parent);
  Property<int> Min;
  Property<int> Max;
  Property<int> Position;  // kept inside Min..Max
  Property<bool> Smooth;
  Property<int> Step;
  void StepIt();  // wraps to Min past Max

 private:
  void Apply();
  int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
  bool smooth_ = false;
};

class TToolButton;

// A row of tool buttons, laid out left to right in the order they were added,
// each ButtonWidth wide; with List the picture sits left of the caption.
class TToolBar : public TWinControl {
 public:
  explicit TToolBar(TWinControl* parent);
  ~TToolBar() override;
  Property<bool> ShowCaptions;
  Property<bool> List;
  Property<int> ButtonWidth;
  Property<int> ButtonHeight;
  Property<TImageList*> Images;
  bool Flat = true;

  int ButtonCount() const { return static_cast<int>(buttons_.size()); }
  TToolButton* Buttons(int index) const { return buttons_.at(static_cast<std::size_t>(index)); }

 private:
  friend class TToolButton;
  void Relayout();
  std::vector<TToolButton*> buttons_;
  bool showCaptions_ = false, list_ = false;
  int buttonWidth_ = 23, buttonHeight_ = 22;
  TImageList* images_ = nullptr;
};

using TToolButtonStyle = int;
inline constexpr TToolButtonStyle tbsButton = 0;
inline constexpr TToolButtonStyle tbsSeparator = 3;

// A tool-bar button; its parent must be a TToolBar.
class TToolButton : public TControl {
 public:
  explicit TToolButton(TWinControl* parent);
  ~TToolButton() override;
  Property<int> ImageIndex;
  Property<TToolButtonStyle> Style;

 protected:
  void TextChanged() override;

 private:
  friend class TToolBar;
  void ApplyFace();
  TToolBar* bar_;
  int imageIndex_ = -1;
  TToolButtonStyle style_ = tbsButton;
};

using TScrollStyle = int;
inline constexpr TScrollStyle ssNone = 0;
inline constexpr TScrollStyle ssHorizontal = 1;
inline constexpr TScrollStyle ssVertical = 2;
inline constexpr TScrollStyle ssBoth = 3;

// A rich-text view. Text given as bytes that begin with "{\rtf" is read as
// RTF and shown formatted; anything else is shown as plain text.
class TRichEdit : public TWinControl {
 public:
  explicit TRichEdit(TWinControl* parent);
  Property<bool> ReadOnly;
  Property<TScrollStyle> ScrollBars;
  Property<bool> WordWrap;
  // Setting: as SetTextBuf with the UTF-8 form. Reading: the shown text.
  TextProperty Text;

  // Shows the bytes as the document (RTF or plain 8-bit text).
  void SetTextBuf(std::string_view bytes);
  void Clear();
  // The document as shown, without formatting; paragraphs end in '\n'.
  std::u16string PlainText() const;

 private:
  bool readOnly_ = false;
  TScrollStyle scrollBars_ = ssNone;
  bool wordWrap_ = true;
};

}  // namespace vcl
