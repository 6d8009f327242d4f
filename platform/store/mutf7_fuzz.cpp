#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/mutf7.h"

// Folder names from anywhere: what decodes encodes back to the same bytes,
// and what encodes decodes back to the same text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string text, again;
  if (store::DecodeMutf7(input, &text)) {
    if (!store::EncodeMutf7(text, &again) || again != input) __builtin_trap();
  }
  std::string name;
  if (store::EncodeMutf7(input, &name)) {
    for (unsigned char c : name)
      if (c < 0x20 || c > 0x7E) __builtin_trap();
    if (!store::DecodeMutf7(name, &again) || again != input) __builtin_trap();
  }
  return 0;
}
