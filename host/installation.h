// What the add-in's installer does on this machine, and undoes: the program
// folder with the library, the language files and the sample-spam file; the
// data directory with the Readme; the COM registration (the library's own
// DllRegisterServer); and the mail client's entry through which the client
// loads the add-in at start-up.
#pragma once

#include <string>

namespace host {

// Registry keys under HKEY_CURRENT_USER.
inline constexpr char kProductKey[] = "Software\\Hollentor\\Quorvane";
inline constexpr char kAddinsKey[] = "Software\\Microsoft\\Office\\Outlook\\Addins";
inline constexpr char kAddinProgId[] = "OLQuorVane.OLQuorVane";
inline constexpr char kDefaultProgramPath[] = "C:\\Program Files\\Quorvane";
// The data directory lies below the user's APPDATA.
inline constexpr char kDataDirectorySuffix[] = "\\Hollentor\\Quorvane";
// Loaded at the client's start-up (bit 1) and connected (bit 0).
inline constexpr unsigned long kLoadAtStartup = 3;

// The files the installer copies (host paths).
struct InstallSources {
  std::string addinLibrary;
  std::string langDir;         // every *.cfg in it goes to Lang/
  std::string sampleSpamFile;  // "calllogText.hlq"
  std::string readmeFile;      // "Readme.rtf"
};

// The product's version as the build names it, which the installer writes
// as the product key's "Version".
const char* ProductVersion();

// The sources of this source tree and build.
InstallSources DefaultInstallSources();

struct Installation {
  std::string programPath;    // Windows path ("Program Path")
  std::string dataDirectory;  // Windows path ("Data Directory")
  std::string libraryPath;    // host path of the installed library
};

// Installs and registers. The program path and data directory already set
// in the product key are kept; missing ones get the installer's defaults.
// False with *error on the first failure (what was done stays done).
bool Install(const InstallSources& sources, Installation* installation, std::string* error);

// Unregisters (DllUnregisterServer of the registered library), removes the
// client's add-in entry and the values Install wrote, and deletes the keys
// that are left empty. The installed files stay.
bool Uninstall(std::string* error);

// "Program Path" and "Data Directory" as the product key holds them (empty
// when missing).
std::string ProgramPath();
std::string DataDirectory();

}  // namespace host
