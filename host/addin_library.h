// A COM server library loaded into the client's process, reached only through
// its four exports. This is the client's one use of the system loader.
#pragma once

#include <memory>
#include <string>

#include "platform/com/com.h"

namespace host {

class AddinLibrary {
 public:
  // Loads the library at hostPath and finds its exports; null with *error
  // set when the file cannot be loaded or lacks one of them.
  static std::unique_ptr<AddinLibrary> Load(const std::string& hostPath, std::string* error);
  // Closes the library; it stays mapped until the process ends, because a
  // server's process-wide objects may outlive its last COM reference.
  ~AddinLibrary();
  AddinLibrary(const AddinLibrary&) = delete;
  AddinLibrary& operator=(const AddinLibrary&) = delete;

  const std::string& path() const { return path_; }

  HRESULT CanUnloadNow() const { return canUnloadNow_(); }
  HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object) const {
    return getClassObject_(clsid, iid, object);
  }
  HRESULT RegisterServer() const { return registerServer_(); }
  HRESULT UnregisterServer() const { return unregisterServer_(); }

 private:
  using CanUnloadNowFn = HRESULT (*)();
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  using RegisterFn = HRESULT (*)();

  AddinLibrary() = default;

  std::string path_;
  void* handle_ = nullptr;
  CanUnloadNowFn canUnloadNow_ = nullptr;
  GetClassObjectFn getClassObject_ = nullptr;
  RegisterFn registerServer_ = nullptr;
  RegisterFn unregisterServer_ = nullptr;
};

}  // namespace host
