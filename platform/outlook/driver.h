// The mail client's side of the object model: creating the application and
// what its user does in its windows. The host and the window layer call
// these; tests play the user with them.
#pragma once

#include <vector>

#include "platform/outlook/outlook.h"

namespace outlook {

// The application over the current mail profile, with one explorer showing
// the default Inbox.
HRESULT CreateApplication(_Application** app);

// Another explorer window, showing the Inbox.
HRESULT OpenExplorer(_Application* app, _Explorer** explorer);
// An item window opened or closed (only counted).
HRESULT OpenInspector(_Application* app);
HRESULT CloseInspector(_Application* app);

// The user shows a folder in the explorer, or selects items in it.
HRESULT SelectFolder(_Explorer* explorer, MAPIFolder* folder);
HRESULT SelectItems(_Explorer* explorer, const std::vector<IDispatch*>& items);

// The user pastes the selection into target: BeforeItemPaste is fired and,
// unless a handler cancelled, the selected mails are moved there.
HRESULT PasteSelection(_Explorer* explorer, MAPIFolder* target);

// The user deletes the selection: mails go to Deleted Items (ItemAdd there);
// mails already in Deleted Items are removed for good.
HRESULT DeleteSelection(_Explorer* explorer);

// Attaches the explorer's command bars (the window layer's object).
HRESULT SetCommandBars(_Explorer* explorer, IDispatch* bars);

}  // namespace outlook
