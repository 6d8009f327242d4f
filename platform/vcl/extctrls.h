// Pictures on a form, and timers.
#pragma once

#include <cstdint>

#include "platform/vcl/controls.h"
#include "platform/vcl/graphics.h"

namespace vcl {

// Shows a bitmap; draw on Picture->Canvas and call Invalidate (or Repaint).
class TImage : public TControl {
 public:
  explicit TImage(TWinControl* parent);
  TBitmap* const Picture;
  Property<bool> Stretch;
  Property<bool> Center;
  Property<bool> Transparent;
  // Sizes the control to the picture.
  Property<bool> AutoSize;

 private:
  std::unique_ptr<TBitmap> picture_;
  bool stretch_ = false, center_ = false, transparent_ = false, autoSize_ = false;
};

// A timer of the user-interface thread. It fires every Interval milliseconds
// of the process clock (win::CurrentClock) while Enabled and Interval > 0,
// from the dispatcher's pumping; a handler that is still running is not
// entered again. Ticks missed while the thread was busy are not caught up.
class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner = nullptr);
  ~TTimer() override;

  Property<bool> Enabled;        // true when made
  Property<unsigned> Interval;   // 1000 when made
  TNotifyEvent OnTimer;

 private:
  void Restart();
  bool enabled_ = true;
  unsigned interval_ = 1000;
  std::uint64_t id_ = 0;
};

}  // namespace vcl
