#include "addin/registration.h"

#include <cstdio>

#include "addin/ol_quorvane_ids.h"
#include "addin/type_library.h"
#include "platform/office/module.h"
#include "platform/win/registry.h"

namespace addin {
namespace {

std::string ClassKey() { return "CLSID\\" + com::GuidToString(CLSID_OLQuorVane); }
std::string TypeLibKey() { return "TypeLib\\" + com::GuidToString(LIBID_OLQuorVaneLib); }

com::ComPtr<ITypeLib> Library() { return com::ComPtr<ITypeLib>::Adopt(TypeLibrary()); }

std::string LibVersion() {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d", kOLQuorVaneLibMajor, kOLQuorVaneLibMinor);
  return text;
}

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file this code was loaded from: the add-in library, or a program
// linked with it.
std::string OwnPath() { return office::ModulePathOf(reinterpret_cast<const void*>(&OwnPath)); }

LSTATUS WriteValue(const RegistrationValue& value) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExA(HKEY_CLASSES_ROOT, value.key.c_str(), 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExA(key, value.name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.data.c_str()),
                          static_cast<DWORD>(value.data.size() + 1));
  RegCloseKey(key);
  return status;
}

LSTATUS DeleteTree(const std::string& subKey) {
  LSTATUS status = RegDeleteTreeA(HKEY_CLASSES_ROOT, subKey.c_str());
  if (status == ERROR_SUCCESS) {
    // Some registries empty the key and leave it standing.
    status = RegDeleteKeyA(HKEY_CLASSES_ROOT, subKey.c_str());
  }
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// Deletes a key that registration may have made on its way to its own keys,
// but only once nothing is left in it.
LSTATUS DeleteIfEmpty(const std::string& subKey) {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_CLASSES_ROOT, subKey.c_str(), 0, KEY_READ, &key);
  if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
  if (status != ERROR_SUCCESS) return status;
  char name[MAX_PATH];
  DWORD nameSize = sizeof name;
  bool hasSubKey = RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr) !=
                   ERROR_NO_MORE_ITEMS;
  DWORD size = 0;
  bool hasDefault =
      RegQueryValueExA(key, "", nullptr, nullptr, nullptr, &size) != ERROR_FILE_NOT_FOUND;
  RegCloseKey(key);
  if (hasSubKey || hasDefault) return ERROR_SUCCESS;
  return RegDeleteKeyA(HKEY_CLASSES_ROOT, subKey.c_str());
}

}  // namespace

std::vector<RegistrationValue> RegistrationValues(const std::string& modulePath) {
  const std::string clsid = com::GuidToString(CLSID_OLQuorVane);
  // The class's doc string in the type library: registration is given no
  // description of its own.
  const std::string description = kOLQuorVaneClassHelp;
  std::vector<RegistrationValue> values = {
      {ClassKey(), "", description},
      {ClassKey() + "\\InprocServer32", "", modulePath},
      {ClassKey() + "\\InprocServer32", "ThreadingModel", kOLQuorVaneThreadingModel},
      {ClassKey() + "\\ProgID", "", kOLQuorVaneProgId},
      {ClassKey() + "\\Version", "", LibVersion()},
      {ClassKey() + "\\Typelib", "", com::GuidToString(LIBID_OLQuorVaneLib)},
      {kOLQuorVaneProgId, "", description},
      {std::string(kOLQuorVaneProgId) + "\\CLSID", "", clsid},
  };
  // The type library, which this same file holds.
  const std::vector<RegistrationValue> typeLib =
      com::TypeLibRegistryValues(Library().Get(), modulePath, FolderOf(modulePath));
  values.insert(values.end(), typeLib.begin(), typeLib.end());
  return values;
}

HRESULT RegisterServer() {
  const std::string path = OwnPath();
  if (path.empty()) return E_UNEXPECTED;
  if (!Library()) return E_OUTOFMEMORY;
  for (const RegistrationValue& value : RegistrationValues(path)) {
    LSTATUS status = WriteValue(value);
    if (status != ERROR_SUCCESS) {
      // A half-registered class would point Outlook at a broken entry.
      UnregisterServer();
      return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    }
  }
  return S_OK;
}

HRESULT UnregisterServer() {
  std::vector<std::string> trees = {ClassKey(), kOLQuorVaneProgId};
  for (const std::string& key : com::TypeLibRegistryKeys(Library().Get())) trees.push_back(key);
  const std::string containers[] = {TypeLibKey(), "CLSID", "Interface", "TypeLib"};
  LSTATUS failed = ERROR_SUCCESS;
  for (const std::string& key : trees) {
    LSTATUS status = DeleteTree(key);
    if (status != ERROR_SUCCESS && failed == ERROR_SUCCESS) failed = status;
  }
  for (const std::string& key : containers) {
    LSTATUS status = DeleteIfEmpty(key);
    if (status != ERROR_SUCCESS && failed == ERROR_SUCCESS) failed = status;
  }
  return HRESULT_FROM_WIN32(static_cast<DWORD>(failed));
}

}  // namespace addin
