#include "platform/vcl/screen_input.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHeaderView>
#include <QTreeView>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include "platform/vcl/comctrls.h"

namespace vcl::input {
namespace {

// Long enough for a window system to map a window or a menu.
constexpr int kShowTimeoutMs = 5000;

Qt::KeyboardModifiers ModifiersOf(TShiftState shift) {
  Qt::KeyboardModifiers m;
  if (shift & ssShift) m |= Qt::ShiftModifier;
  if (shift & ssCtrl) m |= Qt::ControlModifier;
  if (shift & ssAlt) m |= Qt::AltModifier;
  return m;
}

Qt::MouseButton ButtonOf(TMouseButton button) {
  return button == mbRight ? Qt::RightButton : button == mbMiddle ? Qt::MiddleButton : Qt::LeftButton;
}

// The widget whose coordinates are the control's client area.
QWidget* ClientOf(TControl& control) {
  QWidget* w = control.Widget();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) return area->viewport();
  return w;
}

// The top-level window of the widget and the point in its coordinates.
QWindow* WindowOf(QWidget* widget, QPoint at, QPoint* inWindow) {
  QWidget* top = widget->window();
  *inWindow = widget->mapTo(top, at);
  return top->windowHandle();
}

bool WaitExposed(QWidget* widget) {
  if (!widget->windowHandle()) return false;
  return QTest::qWaitForWindowExposed(widget->windowHandle(), kShowTimeoutMs);
}

int QtKeyOf(int vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + (vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + (vk - '0');
  switch (vk) {
    case VK_RETURN: return Qt::Key_Return;
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_END: return Qt::Key_End;
    case VK_HOME: return Qt::Key_Home;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_APPS: return Qt::Key_Menu;
    case VK_F5: return Qt::Key_F5;
    default: return 0;
  }
}

}  // namespace

bool WaitShown(TForm& form) { return WaitExposed(form.Widget()); }

void Click(TControl& control, TPoint at, TMouseButton button, TShiftState shift) {
  QPoint p;
  QWindow* window = WindowOf(ClientOf(control), QPoint(at.X, at.Y), &p);
  QTest::mouseClick(window, ButtonOf(button), ModifiersOf(shift), p);
  QApplication::processEvents();
}

void Drag(TControl& from, TPoint at, TControl& to, TPoint drop) {
  QPoint start, end;
  QWindow* window = WindowOf(ClientOf(from), QPoint(at.X, at.Y), &start);
  WindowOf(ClientOf(to), QPoint(drop.X, drop.Y), &end);
  QTest::mousePress(window, Qt::LeftButton, {}, start);
  constexpr int kSteps = 8;
  for (int i = 1; i <= kSteps; ++i) {
    QTest::mouseMove(window, start + (end - start) * i / kSteps);
    QApplication::processEvents();
  }
  QTest::mouseRelease(window, Qt::LeftButton, {}, end);
  QApplication::processEvents();
}

void ClickColumn(TControl& list, int column) {
  auto* view = qobject_cast<QTreeView*>(list.Widget());
  if (!view) return;
  QHeaderView* header = view->header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QPoint p;
  QWindow* window = WindowOf(header->viewport(), at, &p);
  QTest::mouseClick(window, Qt::LeftButton, {}, p);
  QApplication::processEvents();
}

void Key(TControl& control, int virtualKey, TShiftState shift) {
  control.SetFocus();
  QTest::keyClick(control.Widget(), static_cast<Qt::Key>(QtKeyOf(virtualKey)), ModifiersOf(shift));
  QApplication::processEvents();
}

bool ClickMenuItem(TMenuItem& item) {
  QMenu* menu = item.Parent() ? item.Parent()->Menu() : nullptr;
  if (!menu) menu = qobject_cast<QMenu*>(item.Action()->parent());
  // A context menu's items sit in the pop-up's own menu.
  if (!menu) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* m = qobject_cast<QMenu*>(w);
      if (m && m->isVisible() && m->actions().contains(item.Action())) menu = m;
    }
  }
  if (!menu || !menu->isVisible() || !WaitExposed(menu)) return false;
  const QRect r = menu->actionGeometry(item.Action());
  if (r.isEmpty()) return false;
  QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  return true;
}

bool OpenMenu(TMainMenu& bar, TMenuItem& menu) {
  auto* w = qobject_cast<QMenuBar*>(bar.Widget());
  if (!w) return false;
  const QRect r = w->actionGeometry(menu.Action());
  if (r.isEmpty()) return false;
  QPoint p;
  QWindow* window = WindowOf(w, r.center(), &p);
  QTest::mouseClick(window, Qt::LeftButton, {}, p);
  QApplication::processEvents();
  return menu.Menu() && menu.Menu()->isVisible();
}

void CloseMenus() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (qobject_cast<QMenu*>(w) && w->isVisible()) QTest::keyClick(w, Qt::Key_Escape);
  }
  QApplication::processEvents();
}

}  // namespace vcl::input
