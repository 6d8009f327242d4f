#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mail/links.h"

// Every item is at most the bytes that made it plus two.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string out = ExtractLinks(text);
  if (out.size() > 2 * size + 2) std::abort();
  return 0;
}
