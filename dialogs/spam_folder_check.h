// The settings windows' check of a spam folder name at OK: the add-in, which
// knows the mail client's own folders, installs the test; until it does,
// every name passes.
#pragma once

#include <functional>
#include <string>

namespace dialogs {

// True when name names one of the client's own folders.
using StandardFolderTest = std::function<bool(const std::u16string& name)>;

// Installs the test (null removes it). User-interface thread only.
void SetStandardFolderTest(StandardFolderTest test);

// True when name is refused as the spam folder; the user is told so first,
// in a box captioned "Quorvane" whose text is message with its "%s" replaced
// by the name.
bool RefuseStandardFolderName(const std::u16string& name, const std::u16string& message);

// The built-in English text of that box.
inline constexpr char kStandardFolderMessage[] =
    "\"%s\" is one of Outlook's own folders and cannot hold spam. Please choose another folder.";

}  // namespace dialogs
