#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/store/compressed_rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Copy into a buffer of exactly the input's size so that overreads are caught.
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string text;
  store::rtf::Decompress(input, &text);
  // What the writer makes, the reader reads back.
  std::string back;
  if (!store::rtf::Decompress(store::rtf::Compress(input), &back).ok() || back != input)
    __builtin_trap();
  return 0;
}
