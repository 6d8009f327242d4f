// Common controls: progress bar, tool bar with its buttons, the rich-text
// view, the tree view, the list view over data its owner gives row by row,
// and the status bar.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Keys as Windows virtual-key codes; a handler that sets Key to 0 takes the
// key from the control.
using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_APPS = 0x5D;
inline constexpr int VK_F5 = 0x74;

// Dragging rows of a list onto another control (dmAutomatic): the drag starts
// when the pointer moves a few pixels with the left button held, and ends
// where the button is let go. Source is the control the rows come from; X
// and Y are in the target's client coordinates.
using TDragMode = int;
inline constexpr TDragMode dmManual = 0;
inline constexpr TDragMode dmAutomatic = 1;
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y, bool& Accept)>;
using TDragDropEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y)>;
// X and Y in screen coordinates: where the menu belongs.
using TContextPopupEvent = std::function<void(TObject* Sender, int X, int Y)>;

class TTreeView;

// One node of a tree view. Its view owns it; it lives until the view is
// cleared or the node deleted.
class TTreeNode {
 public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;
  ~TTreeNode();

  TTreeNode* Parent() const { return parent_; }
  int Count() const { return static_cast<int>(children_.size()); }
  TTreeNode* Item(int index) const { return children_.at(static_cast<std::size_t>(index)).get(); }
  std::u16string Text() const;
  void SetText(std::u16string_view text);
  bool Bold() const;
  void SetBold(bool bold);
  bool Expanded() const;
  void Expand();
  // The owner's key for the node.
  std::string Data;

 private:
  friend class TTreeView;
  TTreeNode(TTreeView* view, TTreeNode* parent, void* item) : view_(view), parent_(parent), item_(item) {}
  TTreeView* view_;
  TTreeNode* parent_;
  void* item_;  // the view's own row
  std::vector<std::unique_ptr<TTreeNode>> children_;
};

// A tree of text nodes, one selected at a time. OnChange follows every move
// of the selection, by the user or by Select.
class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TWinControl* parent);
  ~TTreeView() override;

  // Appends a node under parent (null: at the top).
  TTreeNode* Add(TTreeNode* parent, std::u16string_view text);
  void Delete(TTreeNode* node);
  void Clear();
  int TopCount() const { return static_cast<int>(top_.size()); }
  TTreeNode* Top(int index) const { return top_.at(static_cast<std::size_t>(index)).get(); }
  TTreeNode* Selected() const;
  void Select(TTreeNode* node);
  // The node at this point of the client area; null for none.
  TTreeNode* GetNodeAt(int x, int y) const;
  // The node's row in client coordinates (empty when it is not shown).
  TRect NodeRect(TTreeNode* node) const;
  // Keeps nodes from moving the selection or firing OnChange while the
  // tree is rebuilt.
  void BeginUpdate();
  void EndUpdate();

  TNotifyEvent OnChange;
  TKeyEvent OnKeyDown;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;

 private:
  friend class TTreeNode;
  TTreeNode* NodeOf(const void* item) const;
  std::vector<std::unique_ptr<TTreeNode>> top_;
  int updating_ = 0;
};

struct TListRow {
  std::vector<std::u16string> Cells;  // one per column
  bool Bold = false;
};
// The list asks its owner for row Index when it shows it.
using TOwnerDataEvent = std::function<void(TObject* Sender, int Index, TListRow& Row)>;
using TColumnClickEvent = std::function<void(TObject* Sender, int Column)>;

class OwnerDataModel;

// A list of rows in columns (report style) whose rows are not held: it has
// a count, and asks OnData for the rows it draws, so a list of a hundred
// thousand rows costs what its visible rows cost. Several rows may be
// selected (click, Shift and Ctrl clicks, arrows, Home/End, Ctrl+A). A right
// click selects the row under the pointer unless it is selected already,
// then asks OnContextPopup.
class TListView : public TWinControl {
 public:
  explicit TListView(TWinControl* parent);
  ~TListView() override;

  void AddColumn(std::u16string_view caption, int width, TAlignment alignment = taLeftJustify);
  int ColumnCount() const;
  int ColumnWidth(int column) const;
  // The header's mark of the sorted column (-1: none).
  void SetSortMark(int column, bool ascending);

  // The number of rows; setting it forgets the rows shown and the selection.
  Property<int> ItemCount;
  Property<TDragMode> DragMode;
  // Asks OnData again for the rows shown, the count and the selection kept.
  void InvalidateRows();
  // The first row shown; setting it scrolls that row to the top.
  Property<int> TopIndex;
  int VisibleRowCount() const;
  // The row at this point of the client area (-1 for none); its rectangle.
  int GetItemAt(int x, int y) const;
  TRect ItemRect(int row) const;
  // A point of the client area in screen coordinates.
  TPoint ClientToScreen(TPoint point) const;

  // The current row (the focused one; -1 for none) and the selected rows, ascending.
  int ItemIndex() const;
  std::vector<int> Selection() const;
  int SelCount() const;
  // Selects these rows and makes `current` the current row, without OnSelectItem.
  void SetSelection(const std::vector<int>& rows, int current);
  void SelectAll();

  TOwnerDataEvent OnData;
  TColumnClickEvent OnColumnClick;
  TNotifyEvent OnSelectItem;  // the selection or the current row changed
  TContextPopupEvent OnContextPopup;
  TKeyEvent OnKeyDown;

 private:
  friend class OwnerDataModel;
  friend class ListDragTracker;
  std::unique_ptr<OwnerDataModel> model_;
  bool quiet_ = false;  // selection set by the program
  TDragMode dragMode_ = dmManual;
};

// A status bar with one text across the window's foot.
class TStatusBar : public TWinControl {
 public:
  explicit TStatusBar(TWinControl* parent);
  TextProperty SimpleText;

 private:
  std::u16string text_;
};

}  // namespace vcl
