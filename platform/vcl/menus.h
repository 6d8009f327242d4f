// Menus: the items of a window's menu bar and of a context menu. An item
// with items of its own opens them as a sub-menu; the caption "-" makes a
// separator line. "&" in a caption marks the access key, "&&" is an "&".
// Items belong to their parent item, which frees them.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/controls.h"

class QAction;
class QMenu;

namespace vcl {

class TMenuItem : public TComponent {
 public:
  TMenuItem();
  ~TMenuItem() override;

  TextProperty Caption;
  Property<bool> Enabled;
  Property<bool> Visible;
  // A line drawn above the item, as a group's start.
  Property<bool> BeginGroup;
  TNotifyEvent OnClick;

  // Appends a new item.
  TMenuItem* Add();
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  TMenuItem* Items(int index) const { return items_.at(static_cast<std::size_t>(index)).get(); }
  TMenuItem* Parent() const { return parent_; }
  // As the user's choice: OnClick, when the item is enabled and visible; false otherwise.
  bool Click();

  // The item's action and, once it has items, its sub-menu (platform side).
  QAction* Action() const { return action_; }
  QMenu* Menu() const { return menu_; }

 private:
  friend class TMainMenu;
  friend class TPopupMenu;
  QMenu* EnsureMenu();
  void Place();

  TMenuItem* parent_ = nullptr;
  QAction* action_;
  QMenu* menu_ = nullptr;
  QAction* separator_ = nullptr;
  std::vector<std::unique_ptr<TMenuItem>> items_;
  std::u16string caption_;
  bool enabled_ = true, visible_ = true, beginGroup_ = false;
  // The widget that shows the items (a menu bar or a menu) when this is a root.
  QWidget* host_ = nullptr;
};

// The menu bar across the top of a form: its items are the bar's menus.
class TMainMenu : public TControl {
 public:
  explicit TMainMenu(TWinControl* parent);
  ~TMainMenu() override;
  TMenuItem* const Items;

 private:
  std::unique_ptr<TMenuItem> root_;  // holds Items
};

// A menu that pops up at a point, as a context menu does. Popup returns at
// once; the chosen item's OnClick runs from the event loop.
class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TComponent* owner = nullptr);
  ~TPopupMenu() override;
  TMenuItem* const Items;
  TNotifyEvent OnPopup;
  // The shown menu (platform side).
  QMenu* Menu() const;

  // Shows the menu with its top left corner at this screen point.
  void Popup(int x, int y);
  bool Showing() const;
  void CloseUp();
  // Where it last popped up (screen coordinates).
  TPoint PopupPoint() const { return at_; }

 private:
  std::unique_ptr<TMenuItem> root_;
  TPoint at_;
};

}  // namespace vcl
