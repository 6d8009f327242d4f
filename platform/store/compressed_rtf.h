// Compressed rich text: the LZ77 variant in which mail stores keep a message's
// RTF body. Layout, little-endian:
//
//   offset 0   COMPSIZE  (4)  bytes that follow this field (total size - 4)
//   offset 4   RAWSIZE   (4)  size of the uncompressed text
//   offset 8   COMPTYPE  (4)  kCompressedMagic ("LZFu") or kUncompressedMagic ("MELA")
//   offset 12  CRC       (4)  CRC-32 of the bytes after the header ("LZFu"); 0 for "MELA"
//   offset 16  data
//
// "MELA" data is the text itself. "LZFu" data is a run of groups: one control
// byte whose bits, low bit first, say what each of the next eight tokens is:
// 0 a literal byte, 1 a 2-byte big-endian reference whose upper 12 bits are
// an offset into a 4096-byte circular dictionary and whose lower 4 bits are
// the length minus 2. The dictionary starts with kDictionaryPreload at offset
// 0 and is written from offset kPreloadSize on, with every byte that comes
// out. A reference whose offset equals the current write position ends the
// data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/status.h"

namespace store::rtf {

inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::uint32_t kCompressedMagic = 0x75465A4C;    // "LZFu"
inline constexpr std::uint32_t kUncompressedMagic = 0x414C454D;  // "MELA"
inline constexpr std::size_t kDictionarySize = 4096;
inline constexpr std::size_t kMinMatch = 2;
inline constexpr std::size_t kMaxMatch = 17;

inline constexpr std::string_view kDictionaryPreload =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss "
    "\\fmodern \\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier"
    "{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
inline constexpr std::size_t kPreloadSize = 207;
static_assert(kDictionaryPreload.size() == kPreloadSize);

// CRC-32 (reflected polynomial 0xEDB88320) started from crc, with no final inversion.
std::uint32_t Crc32(std::string_view data, std::uint32_t crc = 0);

// The "LZFu" form of text.
std::string Compress(std::string_view text);
// The "MELA" form of text.
std::string StoreUncompressed(std::string_view text);

// The text of either form. Never reads outside `data`; a header that does not
// fit, an unknown magic, a wrong CRC or data that ends without its end mark
// give Status::Corrupt.
Status Decompress(std::string_view data, std::string* text);

}  // namespace store::rtf
