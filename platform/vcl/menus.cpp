#include "platform/vcl/menus.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "platform/vcl/qt_support.h"

namespace vcl {

TMenuItem::TMenuItem() : action_(new QAction) {
  QObject::connect(action_, &QAction::triggered, [this] {
    if (OnClick) OnClick(this);
  });
  Caption.Bind([this] { return caption_; },
               [this](const std::u16string& v) {
                 caption_ = v;
                 action_->setSeparator(v == u"-");
                 action_->setText(qt::ToQ(v));
               });
  Enabled.Bind([this] { return enabled_; },
               [this](const bool& v) {
                 enabled_ = v;
                 action_->setEnabled(v);
               });
  Visible.Bind([this] { return visible_; },
               [this](const bool& v) {
                 visible_ = v;
                 action_->setVisible(v);
                 if (separator_) separator_->setVisible(v);
               });
  BeginGroup.Bind([this] { return beginGroup_; },
                  [this](const bool& v) {
                    beginGroup_ = v;
                    Place();
                  });
}

TMenuItem::~TMenuItem() {
  items_.clear();
  QObject::disconnect(action_, nullptr, nullptr, nullptr);
  QWidget* container = parent_ ? (parent_->host_ ? parent_->host_ : parent_->menu_) : nullptr;
  if (container) {
    container->removeAction(action_);
    if (separator_) container->removeAction(separator_);
  }
  // A menu may be on its way out of the screen right now: the event loop
  // frees these once it is done with them.
  if (separator_) separator_->deleteLater();
  action_->deleteLater();
  if (menu_) {
    menu_->hide();
    menu_->deleteLater();
  }
}

QMenu* TMenuItem::EnsureMenu() {
  if (host_) return nullptr;
  if (!menu_) {
    menu_ = new QMenu;
    action_->setMenu(menu_);
  }
  return menu_;
}

TMenuItem* TMenuItem::Add() {
  QWidget* container = host_ ? host_ : EnsureMenu();
  auto item = std::make_unique<TMenuItem>();
  item->parent_ = this;
  container->addAction(item->action_);
  items_.push_back(std::move(item));
  return items_.back().get();
}

void TMenuItem::Place() {
  QWidget* container = parent_ ? (parent_->host_ ? parent_->host_ : parent_->menu_) : nullptr;
  if (!container) return;
  if (beginGroup_ && !separator_) {
    separator_ = new QAction;
    separator_->setSeparator(true);
    separator_->setVisible(visible_);
    container->insertAction(action_, separator_);
  } else if (!beginGroup_ && separator_) {
    container->removeAction(separator_);
    separator_->deleteLater();
    separator_ = nullptr;
  }
}

void TMenuItem::Clear() { items_.clear(); }

bool TMenuItem::Click() {
  if (!action_->isEnabled() || !action_->isVisible() || action_->isSeparator()) return false;
  action_->trigger();
  return true;
}

TMainMenu::TMainMenu(TWinControl* parent) : TControl(parent, new QMenuBar), Items(new TMenuItem), root_(Items) {
  auto* bar = static_cast<QMenuBar*>(Widget());
  bar->setNativeMenuBar(false);
  root_->host_ = bar;
  // The bar's height as it is with a menu in it.
  QAction probe(QStringLiteral("File"));
  bar->addAction(&probe);
  const int height = bar->sizeHint().height();
  bar->removeAction(&probe);
  SetBounds(0, 0, 200, height);
}

TMainMenu::~TMainMenu() { root_.reset(); }

TPopupMenu::TPopupMenu(TComponent* owner) : TComponent(owner), Items(new TMenuItem), root_(Items) {
  root_->host_ = new QMenu;
}

TPopupMenu::~TPopupMenu() {
  QWidget* menu = root_->host_;
  root_.reset();
  menu->hide();
  menu->deleteLater();
}

QMenu* TPopupMenu::Menu() const { return static_cast<QMenu*>(root_->host_); }

void TPopupMenu::Popup(int x, int y) {
  if (OnPopup) OnPopup(this);
  at_ = TPoint{x, y};
  Menu()->popup(QPoint(x, y));
}

bool TPopupMenu::Showing() const { return Menu()->isVisible(); }

void TPopupMenu::CloseUp() { Menu()->hide(); }

}  // namespace vcl
