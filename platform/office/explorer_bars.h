// The command bars of a mail window as the host first shows them: a menu bar
// of seven popups ("&Help" last), the "Standard" and "Advanced" toolbars, and
// the item context menu "Context Menu" as the last bar, whose first item is
// "&Open". Every control is a permanent built-in one (Id other than 1).
#pragma once

#include "platform/office/command_bars.h"

namespace office {

inline constexpr const char16_t* kMenuBarName = u"Menu Bar";
inline constexpr const char16_t* kStandardBarName = u"Standard";
inline constexpr const char16_t* kAdvancedBarName = u"Advanced";
inline constexpr const char16_t* kContextMenuName = u"Context Menu";

com::ComPtr<_CommandBars> NewExplorerCommandBars();

// Replaces the context menu's items with those for one selected item
// ("&Open" first) or for several ("&Open Selected Items" first), as the host
// does before it fires the update for a right click.
void SetContextMenuItems(_CommandBars* bars, bool severalSelected);

}  // namespace office
