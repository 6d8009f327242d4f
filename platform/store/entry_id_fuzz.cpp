#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/entry_id.h"

// Identifier bytes and their text come back from callers: what reads must
// be what the store would have made, and the text must turn back to bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  store::ParsedEntryId p;
  if (store::ParseEntryId(input, &p)) {
    if (p.uid.size() != store::kUidSize) __builtin_trap();
    if (p.folderPath.find('\\') != std::string::npos || p.folderPath.find("..") == 0) __builtin_trap();
    if (p.unique.find('/') != std::string::npos) __builtin_trap();
    if (store::MakeEntryId(p.uid, p.kind, p.folderPath, p.unique) != input) __builtin_trap();
  }
  std::string hex = store::EntryIdToHex(input), bytes;
  if (hex.size() != 2 * size || !store::EntryIdFromHex(hex, &bytes) || bytes != input) __builtin_trap();
  std::string fromText = "unchanged";
  if (store::EntryIdFromHex(input, &fromText)) {
    if (fromText.size() * 2 != size) __builtin_trap();
    std::string upper(input);
    for (char& c : upper)
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (store::EntryIdToHex(fromText) != upper) __builtin_trap();
  } else if (fromText != "unchanged") {
    __builtin_trap();
  }
  return 0;
}
