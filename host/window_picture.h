// A picture of a window the add-in shows, found by its caption. The window
// layer offers no list of its forms, so this asks the window system itself.
#pragma once

#include <string>

namespace host {

// Saves the visible top-level window with this caption as a PNG; false when
// no such window is shown or the file cannot be written.
bool SaveWindowPicture(const std::string& caption, const std::string& pngPath);

}  // namespace host
