// EntryIDs, StoreIDs and folder EntryIDs travel as hexadecimal texts, two
// digits per byte.
#pragma once

#include <string_view>

// True for a non-empty text of even length made only of hexadecimal digits.
// Checked before any buffer is allocated for the bytes.
bool IsHexIdText(std::string_view text);
