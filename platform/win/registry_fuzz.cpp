// Feeds arbitrary bytes to the registry file loader. Whatever it accepts must
// export to a text that loads back to the same export.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/win/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  win::LoadRegistryText(std::string_view(reinterpret_cast<const char*>(data), size));
  std::string first = win::RegistryText();
  win::LoadRegistryText(first);
  if (win::RegistryText() != first) std::abort();
  return 0;
}
