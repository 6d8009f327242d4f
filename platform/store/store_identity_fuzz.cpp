#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/store/entry_id.h"
#include "platform/store/store_identity.h"

// Whatever the file holds, what reads back is of the promised shape, and a
// store that writes it back reads the same again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  store::StoreIdentity id = store::ParseStoreIdentity(input);
  if (!id.uid.empty() && id.uid.size() != store::kUidSize) __builtin_trap();
  if (id.name.find('\n') != std::string::npos) __builtin_trap();
  if (id.uid.empty() || id.name.empty()) return 0;
  store::StoreIdentity again = store::ParseStoreIdentity(store::FormatStoreIdentity(id));
  if (again.uid != id.uid || again.name != id.name) __builtin_trap();
  return 0;
}
