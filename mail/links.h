// Links of a rich-text body: the values of its href and src attributes.
#pragma once

#include <string>
#include <string_view>

// Reduces a rich-text body to its link items, each written as <href="value">
// or <src='value'> with the keyword in lower case and the quotes as found, one
// after the other with nothing between. Keywords match without regard to case,
// white space may stand around the equals sign, unquoted values are dropped,
// CR and LF inside a value are dropped, and a value still open at the end of
// the text is kept as far as it got.
//
// The result is a buffer of its own: an item is longer than the shortest text
// that produces it, so the body's own buffer cannot hold it.
std::string ExtractLinks(std::string_view text);
