// A person's mouse and keyboard, for tests under a real platform plugin: the
// events enter through the platform's own event path (as the window system
// would deliver them to the window under the pointer), so the widgets'
// hit testing, pointer grabs, selection rules and menus all take part.
// Points are in the control's client area (for a tree or list view: the
// area of its rows, below any header). Only the interface thread uses it.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

namespace vcl::input {

// Waits (running the event loop) until the form is on screen; false after 5 s.
bool WaitShown(TForm& form);
void Click(TControl& control, TPoint at, TMouseButton button = mbLeft, TShiftState shift = 0);
// Press at `from`, move in steps to `to` on another control, let go there.
void Drag(TControl& from, TPoint at, TControl& to, TPoint drop);
// Clicks the header of a list view's column.
void ClickColumn(TControl& list, int column);
// A key press and release as the focused control receives it (virtual-key code).
void Key(TControl& control, int virtualKey, TShiftState shift = 0);
// Clicks an item of a menu shown now (a context menu, or a menu of the menu
// bar opened with OpenMenu); false when the item is not on screen.
bool ClickMenuItem(TMenuItem& item);
// Clicks a menu of the menu bar so that it opens; false when it is not shown.
bool OpenMenu(TMainMenu& bar, TMenuItem& menu);
// Escape on each menu still open.
void CloseMenus();

}  // namespace vcl::input
