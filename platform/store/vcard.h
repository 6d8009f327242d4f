// Reader of vCard files (versions 2.1, 3.0 and 4.0): the personal address
// book. Only what the address book shows is kept: each card's formatted name
// and its e-mail addresses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/store/status.h"

namespace store {

struct Contact {
  std::string displayName;          // FN, else N, UTF-8
  std::vector<std::string> emails;  // EMAIL values in file order
};

// Parses the text of a .vcf file. Cards without BEGIN/END pairs, unknown
// properties and malformed lines are skipped; the reader never fails on text.
std::vector<Contact> ParseVCards(std::string_view text);

// Reads and parses a file; a missing file is an empty address book.
Status ReadVCardFile(const std::string& path, std::vector<Contact>* contacts);

}  // namespace store
