// Windows paths on a Linux file system. A path with a drive letter ("C:\x\y"),
// or one rooted with a backslash, lies under one configurable root folder that
// plays the part of the drive; both separators are accepted; names are matched
// without regard to case, as a Windows file system would. ".." never climbs
// above the root.
#pragma once

#include <string>
#include <string_view>

namespace win {

// The folder that stands for the drive. Default: $QV_DRIVE_ROOT, else
// $XDG_DATA_HOME/quorvane/drive_c, else ~/.local/share/quorvane/drive_c.
std::string DriveRoot();
void SetDriveRoot(std::string hostFolder);

// The host path for a Windows path. Existing components are found without
// regard to case; missing ones keep the spelling given. A relative path is
// relative to the current folder.
std::string HostPath(std::string_view windowsPath);

// The Windows path ("C:\...") for a host path under the drive root; a path
// outside it comes back with its slashes turned into backslashes.
std::string WindowsPath(std::string_view hostPath);

}  // namespace win
