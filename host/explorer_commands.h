// The client's command bars as the explorer window shows them: the menu bar
// as a real menu bar, the "Standard" toolbar as a tool bar and the item
// context menu as a pop-up menu. Every shown entry is one visible control of
// the bars, with its caption and its Enabled state; choosing it hands the
// control back to the window, which fires its click.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/office/command_bars.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/menus.h"

namespace host {

// What choosing a control does; it runs after the choice has returned, so
// that it may rebuild the menus it came from.
using RunControl = std::function<void(const com::ComPtr<CommandBarControl>& control)>;

// A caption as shown: without its access-key markers.
std::u16string WithoutAccessKey(std::u16string_view caption);
// A control's caption so.
std::u16string ShownCaption(CommandBarControl* control);
// The visible controls of the bar of this name, in order.
std::vector<com::ComPtr<CommandBarControl>> VisibleControls(_CommandBars* bars, std::u16string_view barName);

// Fills `root` (emptied first) with the visible controls: popups become
// sub-menus, buttons items.
void FillMenu(vcl::TMenuItem* root, const std::vector<com::ComPtr<CommandBarControl>>& controls,
              const RunControl& run);
// Fills the tool bar (emptied first) with the bar's visible buttons, as wide
// as the widest caption, each with the face its Picture and Mask give (kept
// in `faces`, emptied first); gives the bar's width.
int FillToolBar(vcl::TToolBar* toolBar, vcl::TImageList* faces,
                const std::vector<com::ComPtr<CommandBarControl>>& controls, const RunControl& run);

}  // namespace host
