// The byte form of store, folder and message identifiers. Callers treat them
// as opaque bytes (and as their hexadecimal text); only the store reads them.
//
//   offset 0   flags      (4)   always 0
//   offset 4   store uid  (16)  the store's identity (.quorvane-store)
//   offset 20  kind       (1)   kStoreKind, kRootKind, kFolderKind or kMessageKind
//   offset 21  payload:
//       folder:  the folder's path below the top folder, names joined by '/'
//                (empty for the top folder); no name holds a backslash
//       message: the folder's path, one NUL byte, the mail's unique name
//
// A message identifier names its folder, so a move gives it a new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace store {

using EntryId = std::string;  // bytes

inline constexpr std::size_t kUidSize = 16;
inline constexpr std::size_t kEntryIdHeaderSize = 4 + kUidSize + 1;

enum class EntryKind : std::uint8_t {
  kStoreKind = 1,
  kRootKind = 2,  // the hidden folder above the top folder
  kFolderKind = 3,
  kMessageKind = 4,
};

struct ParsedEntryId {
  std::string uid;
  EntryKind kind = EntryKind::kFolderKind;
  std::string folderPath;
  std::string unique;  // messages only
};

EntryId MakeEntryId(std::string_view uid, EntryKind kind, std::string_view folderPath = {},
                    std::string_view unique = {});
// False for bytes that are no identifier of this form.
bool ParseEntryId(std::string_view id, ParsedEntryId* out);

// The text form that the object model and MAPI hand out: two upper-case
// hexadecimal digits per byte.
std::string EntryIdToHex(std::string_view bytes);
// The bytes of such a text, digits of either case; false (and *bytes
// unchanged) for an odd length or a character that is no hexadecimal digit.
bool EntryIdFromHex(std::string_view hex, std::string* bytes);

}  // namespace store
