// The identity file ".quorvane-store" in a store's root, text lines ending in
// LF:
//   "uid " then 32 lower-case hexadecimal digits   the store's 16-byte identity
//   "name " then the rest of the line              the top folder's name
// Other lines are passed over; of several lines of one kind the last counts.
// The store writes the two lines in this order.
#pragma once

#include <string>
#include <string_view>

namespace store {

inline constexpr std::string_view kIdentityFile = ".quorvane-store";

struct StoreIdentity {
  std::string uid;   // kUidSize bytes, or empty when the file has none that reads
  std::string name;  // empty when the file has none
};

// Reads the file's text; never fails, what does not read stays empty.
StoreIdentity ParseStoreIdentity(std::string_view text);
// The file's text for an identity with a uid of kUidSize bytes.
std::string FormatStoreIdentity(const StoreIdentity& identity);
// The uid of a store that has no identity file yet, from its root's path:
// the same at every opening, so that the store keeps its StoreID until the
// file is written (with this uid) at its first change.
std::string UidForRoot(std::string_view root);

}  // namespace store
