#include "host/addin_library.h"

#include <dlfcn.h>

namespace host {

std::unique_ptr<AddinLibrary> AddinLibrary::Load(const std::string& hostPath, std::string* error) {
  std::unique_ptr<AddinLibrary> library(new AddinLibrary);
  library->path_ = hostPath;
  // RTLD_NODELETE: the library's static objects and thread-exit hooks must
  // stay valid until the process ends, whatever DllCanUnloadNow said.
  library->handle_ = ::dlopen(hostPath.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library->handle_) {
    const char* why = ::dlerror();
    if (error) *error = why ? why : ("cannot load " + hostPath);
    return nullptr;
  }
  auto find = [&](const char* name) {
    void* symbol = ::dlsym(library->handle_, name);
    if (!symbol && error) *error = hostPath + " does not export " + name;
    return symbol;
  };
  library->canUnloadNow_ = reinterpret_cast<CanUnloadNowFn>(find("DllCanUnloadNow"));
  library->getClassObject_ = reinterpret_cast<GetClassObjectFn>(find("DllGetClassObject"));
  library->registerServer_ = reinterpret_cast<RegisterFn>(find("DllRegisterServer"));
  library->unregisterServer_ = reinterpret_cast<RegisterFn>(find("DllUnregisterServer"));
  if (!library->canUnloadNow_ || !library->getClassObject_ || !library->registerServer_ ||
      !library->unregisterServer_) {
    return nullptr;
  }
  return library;
}

AddinLibrary::~AddinLibrary() {
  if (handle_) ::dlclose(handle_);
}

}  // namespace host
