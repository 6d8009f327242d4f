#include "platform/vcl/extctrls.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "platform/vcl/dispatcher.h"

namespace vcl {
namespace {

class ImageWidget : public QWidget {
 public:
  explicit ImageWidget(TImage* owner) : owner_(owner) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage& img = owner_->Picture->Image();
    if (img.isNull()) return;
    QPainter p(this);
    if (owner_->Stretch) {
      p.drawImage(rect(), img);
    } else if (owner_->Center) {
      p.drawImage((width() - img.width()) / 2, (height() - img.height()) / 2, img);
    } else {
      p.drawImage(0, 0, img);
    }
  }

 private:
  TImage* owner_;
};

}  // namespace

TImage::TImage(TWinControl* parent)
    : TControl(parent, new ImageWidget(this)), Picture(new TBitmap), picture_(Picture) {
  Stretch.Bind([this] { return stretch_; }, [this](const bool& v) { stretch_ = v; Invalidate(); });
  Center.Bind([this] { return center_; }, [this](const bool& v) { center_ = v; Invalidate(); });
  Transparent.Bind([this] { return transparent_; }, [this](const bool& v) { transparent_ = v; Invalidate(); });
  AutoSize.Bind([this] { return autoSize_; },
                [this](const bool& v) {
                  autoSize_ = v;
                  if (v) SetBounds(Left, Top, Picture->Width, Picture->Height);
                });
  SetBounds(0, 0, 105, 105);
}

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  Enabled.Bind([this] { return enabled_; },
               [this](const bool& v) {
                 enabled_ = v;
                 Restart();
               });
  Interval.Bind([this] { return interval_; },
                [this](const unsigned& v) {
                  interval_ = v;
                  Restart();
                });
  Restart();
}

TTimer::~TTimer() { detail::StopTimer(id_); }

void TTimer::Restart() {
  detail::StopTimer(id_);
  id_ = 0;
  if (enabled_ && interval_ > 0) {
    id_ = detail::StartTimer(interval_, [this] {
      if (OnTimer) OnTimer(this);
    });
  }
}

}  // namespace vcl
