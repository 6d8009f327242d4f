#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/store/maildir.h"

// A mail file name from anywhere: its unique part, flags and delivery time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view name(reinterpret_cast<const char*>(data), size);
  std::string_view unique = store::maildir::UniqueOf(name);
  if (name.substr(0, unique.size()) != unique) __builtin_trap();
  std::string flags = store::maildir::FlagsOf(name);
  for (std::size_t i = 1; i < flags.size(); ++i)
    if (!(flags[i - 1] < flags[i])) __builtin_trap();  // sorted, each once
  if (auto t = store::maildir::DeliveryTimeOf(unique); t && *t < 0) __builtin_trap();
  // The names the store makes carry their delivery time.
  if (size >= 8) {
    std::int64_t micros;
    std::memcpy(&micros, data, sizeof micros);
    micros = static_cast<std::int64_t>(static_cast<std::uint64_t>(micros) % 90000000000000000ull) +
             100000000000000;  // seconds of nine to eleven digits
    std::string made = store::maildir::NewUnique(micros);
    if (store::maildir::DeliveryTimeOf(made) != micros) __builtin_trap();
    if (store::maildir::UniqueOf(made) != made) __builtin_trap();
  }
  return 0;
}
