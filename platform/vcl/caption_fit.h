// Whether the texts of a window fit their controls as the window is laid out
// now: measured with each widget's own font and the style's margins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/controls.h"

namespace vcl {

// One line per shown control that cuts its text or is cut itself: a button,
// check box, tool button or group box whose caption is wider than the room
// the control gives it, a label whose text (wrapped, when it wraps) does not
// fit its box, or a control that reaches out of its parent's client area.
// Each line names the control and gives the two sizes.
std::vector<std::string> CutTexts(const TControl& window);

// The width a button, check box, tool button or group box needs to show its
// caption whole, with the style's margins (the measure CutTexts applies);
// 0 for other controls and empty captions.
int CaptionWidth(const TControl& control);

// Sets the control's caption to text, cut short with "…" where CaptionWidth
// would exceed the control's width; a cut caption keeps the whole text as
// the control's hint.
void FitCaption(TControl& control, std::u16string_view text);

}  // namespace vcl
