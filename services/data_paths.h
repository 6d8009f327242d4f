// The per-profile data folders. The MAPI profile name becomes exactly one
// folder name (and one registry key name): separators, drive colons, ".." and
// other characters a file or key name cannot hold are replaced, so the name
// can never reach outside the data directory or the product key.
#pragma once

#include <string>
#include <string_view>

// The profile name as one safe path component / key name; never empty.
std::string ProfileFolderName(std::string_view profileName);

struct DataPaths {
  std::string profileDir;  // data directory, "\", profile folder name
  std::string logDir;      // profileDir + "\Log\"
  std::string dbDir;       // profileDir + "\DB\"
  std::string logPath;     // logDir + "log.txt"
};

// Windows paths for a data directory and profile name.
DataPaths MakeDataPaths(std::string_view dataDirectory, std::string_view profileName);

// Creates the Log and DB folders with every missing parent; true when both exist.
bool CreateDataFolders(const DataPaths& paths);
