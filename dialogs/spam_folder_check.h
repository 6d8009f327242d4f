// The settings windows' check of a spam folder name at OK: the add-in, which
// knows the mail client's own folders, installs the test; until it does,
// every name passes. Also the steps both settings windows share: their two
// controls built, filled from the settings and, at OK, checked and stored.
#pragma once

#include <functional>
#include <string>

namespace vcl {
class TCheckBox;
class TEdit;
class TLabel;
class TWinControl;
}  // namespace vcl

class TIniFileW;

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

// The whitelist box, the folder label and the folder name's edit of a
// settings window, named and with the edit's hint and help; the window places
// them.
struct SpamFolderControls {
  vcl::TCheckBox* whiteList;
  vcl::TLabel* label;
  vcl::TEdit* folderName;
};
SpamFolderControls AddSpamFolderControls(vcl::TWinControl* form);
// Their captions from a window's language file.
void LoadSpamFolderTexts(const TIniFileW& ini, const SpamFolderControls& controls);

// At show: the stored whitelist choice and spam folder name (nothing without
// the settings object).
void ShowSpamFolderSettings(const SpamFolderControls& controls);

// At OK: an empty name is refused with emptyText in a "Quorvane" box, a
// standard folder's name as RefuseStandardFolderName refuses it; either leaves
// the focus in the edit and returns false. Otherwise both settings are stored
// (when the settings object exists) and it returns true.
bool SaveSpamFolderSettings(const SpamFolderControls& controls, const std::u16string& emptyText,
                            const std::u16string& standardFolderText);

}  // namespace dialogs
