#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/store/vcard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  store::ParseVCards(input);
  return 0;
}
