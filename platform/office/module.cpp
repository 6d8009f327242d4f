#include "platform/office/module.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <memory>

namespace office {

std::string ModulePathOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0) return {};
  // The loader names the main program with an empty text, and a library by
  // the name it was opened with, which may be relative.
  const char* name = info.dli_fname;
  if (name == nullptr || name[0] == '\0') name = "/proc/self/exe";
  std::unique_ptr<char, decltype(&::free)> full(::realpath(name, nullptr), &::free);
  return full ? std::string(full.get()) : std::string(name);
}

}  // namespace office
