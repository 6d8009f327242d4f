#include "host/window_picture.h"

#include <QApplication>
#include <QPixmap>
#include <QWidget>

namespace host {

bool SaveWindowPicture(const std::string& caption, const std::string& pngPath) {
  const QString title = QString::fromStdString(caption);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible() && widget->windowTitle() == title) {
      return widget->grab().save(QString::fromStdString(pngPath), "PNG");
    }
  }
  return false;
}

}  // namespace host
