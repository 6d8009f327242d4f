#include "host/installation.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "host/addin_finder.h"
#include "host/addin_library.h"
#include "host/registry_text.h"
#include "platform/win/paths.h"

namespace fs = std::filesystem;

namespace host {
namespace {

// The build's one version, the project's own.
#ifndef QV_VERSION
#error "QV_VERSION must name the project's version"
#endif
constexpr char kProductVersion[] = QV_VERSION;

std::string AddinEntryKey() { return std::string(kAddinsKey) + "\\" + kAddinProgId; }

bool CopyInto(const fs::path& source, const fs::path& folder, std::string* error) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Copy beside and rename over: a library another process has mapped must
  // not be rewritten in place.
  fs::path target = folder / source.filename();
  fs::path temporary = folder / std::string(".").append(source.filename().string()).append(".new");
  fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(temporary, target, ec);
  if (ec) {
    if (error) *error = "cannot install " + source.string() + " into " + folder.string() + ": " +
                        ec.message();
    return false;
  }
  return true;
}

// Language files are "*.cfg", whatever the letter case ("PreTraining.CFG").
bool IsLanguageFile(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".cfg";
}

}  // namespace

InstallSources DefaultInstallSources() {
  InstallSources s;
#ifdef QV_ADDIN_LIBRARY
  s.addinLibrary = QV_ADDIN_LIBRARY;
#endif
#ifdef QV_SOURCE_DIR
  const std::string root = QV_SOURCE_DIR;
  s.langDir = root + "/lang";
  s.sampleSpamFile = root + "/training/calllogText.hlq";
  s.readmeFile = root + "/lang/Readme.rtf";
#endif
  return s;
}

const char* ProductVersion() { return kProductVersion; }

std::string ProgramPath() {
  return ReadString(HKEY_CURRENT_USER, kProductKey, "Program Path").value_or("");
}

std::string DataDirectory() {
  return ReadString(HKEY_CURRENT_USER, kProductKey, "Data Directory").value_or("");
}

bool Install(const InstallSources& sources, Installation* installation, std::string* error) {
  Installation result;
  result.programPath = ProgramPath();
  if (result.programPath.empty()) {
    result.programPath = kDefaultProgramPath;
    if (!WriteString(HKEY_CURRENT_USER, kProductKey, "Program Path", result.programPath)) {
      if (error) *error = "cannot write the program path to the registry";
      return false;
    }
  }
  result.dataDirectory = DataDirectory();
  if (result.dataDirectory.empty()) {
    std::string appData =
        ReadString(HKEY_CURRENT_USER, "Volatile Environment", "APPDATA").value_or("");
    if (appData.empty()) {
      if (error) *error = "the user has no APPDATA folder";
      return false;
    }
    result.dataDirectory = appData + kDataDirectorySuffix;
    if (!WriteString(HKEY_CURRENT_USER, kProductKey, "Data Directory", result.dataDirectory)) {
      if (error) *error = "cannot write the data directory to the registry";
      return false;
    }
  }

  const fs::path program = win::HostPath(result.programPath);
  const fs::path data = win::HostPath(result.dataDirectory);
  std::error_code ec;
  fs::create_directories(data, ec);
  if (ec) {
    if (error) *error = "cannot make the data directory " + data.string() + ": " + ec.message();
    return false;
  }
  if (!CopyInto(sources.addinLibrary, program, error)) return false;
  if (!sources.langDir.empty()) {
    for (const fs::directory_entry& entry : fs::directory_iterator(sources.langDir, ec)) {
      if (entry.is_regular_file() && IsLanguageFile(entry.path()) &&
          !CopyInto(entry.path(), program / "Lang", error)) {
        return false;
      }
    }
    if (ec) {
      if (error) *error = "cannot read the language files in " + sources.langDir;
      return false;
    }
  }
  if (!CopyInto(sources.sampleSpamFile, program, error)) return false;
  if (!CopyInto(sources.readmeFile, data, error)) return false;
  result.libraryPath = (program / fs::path(sources.addinLibrary).filename()).string();

  std::unique_ptr<AddinLibrary> library = AddinLibrary::Load(result.libraryPath, error);
  if (!library) return false;
  if (HRESULT hr = library->RegisterServer(); FAILED(hr)) {
    if (error) *error = "DllRegisterServer failed (" + std::to_string(hr) + ")";
    return false;
  }
  // The product's version, which About shows; the add-in only reads it.
  if (!WriteString(HKEY_CURRENT_USER, kProductKey, "Version", kProductVersion)) {
    if (error) *error = "cannot write the version to the registry";
    return false;
  }
  // The client's own entry: the add-in never writes it.
  if (!WriteDword(HKEY_CURRENT_USER, AddinEntryKey(), "LoadBehavior", kLoadAtStartup)) {
    if (error) *error = "cannot write the mail client's add-in entry";
    return false;
  }
  if (installation) *installation = result;
  return true;
}

bool Uninstall(std::string* error) {
  AddinRegistration registration;
  std::string why;
  bool ok = true;
  FindAddin(kAddinProgId, &registration, &why);
  if (!registration.serverPath.empty()) {
    std::unique_ptr<AddinLibrary> library = AddinLibrary::Load(registration.serverPath, &why);
    if (!library || FAILED(library->UnregisterServer())) {
      if (error) *error = library ? "DllUnregisterServer failed" : why;
      ok = false;
    }
  }
  RegDeleteTreeA(HKEY_CURRENT_USER, AddinEntryKey().c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, AddinEntryKey().c_str());
  DeleteEmptyKeys(HKEY_CURRENT_USER, kAddinsKey);
  DeleteValue(HKEY_CURRENT_USER, kProductKey, "Program Path");
  DeleteValue(HKEY_CURRENT_USER, kProductKey, "Data Directory");
  DeleteValue(HKEY_CURRENT_USER, kProductKey, "Version");
  DeleteEmptyKeys(HKEY_CURRENT_USER, kProductKey);
  return ok;
}

}  // namespace host
