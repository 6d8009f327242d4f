#include "platform/store/entry_id.h"

namespace store {

EntryId MakeEntryId(std::string_view uid, EntryKind kind, std::string_view folderPath,
                    std::string_view unique) {
  EntryId id(4, '\0');
  id.append(uid.substr(0, kUidSize));
  id.resize(4 + kUidSize, '\0');
  id.push_back(static_cast<char>(kind));
  if (kind == EntryKind::kFolderKind || kind == EntryKind::kMessageKind) id.append(folderPath);
  if (kind == EntryKind::kMessageKind) {
    id.push_back('\0');
    id.append(unique);
  }
  return id;
}

bool ParseEntryId(std::string_view id, ParsedEntryId* out) {
  if (id.size() < kEntryIdHeaderSize) return false;
  for (int i = 0; i < 4; ++i)
    if (id[i] != '\0') return false;
  *out = ParsedEntryId();
  out->uid.assign(id.substr(4, kUidSize));
  auto kind = static_cast<EntryKind>(id[4 + kUidSize]);
  std::string_view payload = id.substr(kEntryIdHeaderSize);
  switch (kind) {
    case EntryKind::kStoreKind:
    case EntryKind::kRootKind:
      if (!payload.empty()) return false;
      break;
    case EntryKind::kFolderKind:
      if (payload.find('\0') != std::string_view::npos) return false;
      out->folderPath.assign(payload);
      break;
    case EntryKind::kMessageKind: {
      std::size_t nul = payload.find('\0');
      if (nul == std::string_view::npos || nul + 1 >= payload.size()) return false;
      out->folderPath.assign(payload.substr(0, nul));
      out->unique.assign(payload.substr(nul + 1));
      if (out->unique.find('\0') != std::string::npos || out->unique.find('/') != std::string::npos)
        return false;
      break;
    }
    default:
      return false;
  }
  // No climbing out of the store through "..", no absolute or empty components.
  std::string_view p = out->folderPath;
  while (!p.empty()) {
    std::size_t slash = p.find('/');
    std::string_view part = p.substr(0, slash);
    // Dot names are hidden; cur, new and tmp are the maildir's own; a
    // backslash separates the folders of the paths that records carry.
    if (part.empty() || part[0] == '.' || part == "cur" || part == "new" || part == "tmp" ||
        part.find('\\') != std::string_view::npos)
      return false;
    if (slash == std::string_view::npos) break;
    p.remove_prefix(slash + 1);
    if (p.empty()) return false;
  }
  out->kind = kind;
  return true;
}

std::string EntryIdToHex(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

bool EntryIdFromHex(std::string_view hex, std::string* bytes) {
  auto val = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  if (hex.size() % 2) return false;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  *bytes = std::move(out);
  return true;
}

}  // namespace store
