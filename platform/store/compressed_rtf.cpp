#include "platform/store/compressed_rtf.h"

#include <array>
#include <vector>

namespace store::rtf {
namespace {

std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

void PutLe32(std::string* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint32_t GetLe32(std::string_view data, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
  return v;
}

std::string Header(std::size_t payloadSize, std::size_t rawSize, std::uint32_t magic,
                   std::uint32_t crc) {
  std::string h;
  PutLe32(&h, static_cast<std::uint32_t>(payloadSize + kHeaderSize - 4));
  PutLe32(&h, static_cast<std::uint32_t>(rawSize));
  PutLe32(&h, magic);
  PutLe32(&h, crc);
  return h;
}

// Longest earlier occurrence of the bytes at s[pos...] that the dictionary still
// holds. The virtual stream s is the preload followed by the text; the bytes
// s[pos - 4095 .. pos - 1] are in the dictionary (s[pos - 4096] sits at the write
// position, which would read as the end mark).
struct Matcher {
  explicit Matcher(const std::string& s) : s(s), prev(s.size(), -1), head(1 << 16, -1) {}

  static std::size_t Hash(const std::string& s, std::size_t i) {
    return (static_cast<unsigned char>(s[i]) << 8) | static_cast<unsigned char>(s[i + 1]);
  }
  void Insert(std::size_t i) {
    if (i + 1 >= s.size()) return;
    std::size_t h = Hash(s, i);
    prev[i] = head[h];
    head[h] = static_cast<long>(i);
  }
  // Length (0 when below kMinMatch) and stream position of the best match.
  std::size_t Find(std::size_t pos, std::size_t* where) const {
    if (pos + kMinMatch > s.size()) return 0;
    std::size_t maxLen = std::min(kMaxMatch, s.size() - pos);
    long limit = static_cast<long>(pos) - static_cast<long>(kDictionarySize - 1);
    std::size_t best = 0;
    int steps = 0;
    for (long j = head[Hash(s, pos)]; j >= 0 && j >= limit && steps < 512; j = prev[j], ++steps) {
      std::size_t len = 0;
      while (len < maxLen && s[j + len] == s[pos + len]) ++len;
      if (len > best) {
        best = len;
        *where = static_cast<std::size_t>(j);
        if (len == maxLen) break;
      }
    }
    return best >= kMinMatch ? best : 0;
  }

  const std::string& s;
  std::vector<long> prev;
  std::vector<long> head;
};

}  // namespace

std::uint32_t Crc32(std::string_view data, std::uint32_t crc) {
  static const std::array<std::uint32_t, 256> table = MakeCrcTable();
  for (unsigned char b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return crc;
}

std::string Compress(std::string_view text) {
  std::string s(kDictionaryPreload);
  s.append(text);
  Matcher matcher(s);
  for (std::size_t i = 0; i < kPreloadSize; ++i) matcher.Insert(i);

  std::string payload;
  std::size_t pos = kPreloadSize;
  bool ended = false;
  while (!ended) {
    std::size_t controlAt = payload.size();
    payload.push_back(0);
    unsigned char control = 0;
    for (int bit = 0; bit < 8; ++bit) {
      if (pos >= s.size()) {
        // End mark: a reference to the write position.
        std::size_t offset = pos % kDictionarySize;
        control |= static_cast<unsigned char>(1u << bit);
        payload.push_back(static_cast<char>((offset >> 4) & 0xFF));
        payload.push_back(static_cast<char>((offset & 0x0F) << 4));
        ended = true;
        break;
      }
      std::size_t where = 0;
      std::size_t len = matcher.Find(pos, &where);
      if (len == 0) {
        payload.push_back(s[pos]);
        matcher.Insert(pos);
        ++pos;
        continue;
      }
      std::size_t offset = where % kDictionarySize;
      std::uint16_t token = static_cast<std::uint16_t>((offset << 4) | (len - kMinMatch));
      control |= static_cast<unsigned char>(1u << bit);
      payload.push_back(static_cast<char>(token >> 8));
      payload.push_back(static_cast<char>(token & 0xFF));
      for (std::size_t k = 0; k < len; ++k) matcher.Insert(pos + k);
      pos += len;
    }
    payload[controlAt] = static_cast<char>(control);
  }
  return Header(payload.size(), text.size(), kCompressedMagic, Crc32(payload)) + payload;
}

std::string StoreUncompressed(std::string_view text) {
  return Header(text.size(), text.size(), kUncompressedMagic, 0) + std::string(text);
}

Status Decompress(std::string_view data, std::string* text) {
  text->clear();
  if (data.size() < kHeaderSize) return Status::Corrupt("compressed RTF: short header");
  std::uint64_t compSize = GetLe32(data, 0);
  std::uint32_t rawSize = GetLe32(data, 4);
  std::uint32_t magic = GetLe32(data, 8);
  std::uint32_t crc = GetLe32(data, 12);
  if (compSize < kHeaderSize - 4 || compSize + 4 > data.size())
    return Status::Corrupt("compressed RTF: size field does not match the data");
  std::string_view payload = data.substr(kHeaderSize, compSize + 4 - kHeaderSize);

  if (magic == kUncompressedMagic) {
    if (rawSize > payload.size()) return Status::Corrupt("compressed RTF: short raw data");
    text->assign(payload.substr(0, rawSize));
    return Status::OK();
  }
  if (magic != kCompressedMagic) return Status::Corrupt("compressed RTF: unknown type");
  if (Crc32(payload) != crc) return Status::Corrupt("compressed RTF: CRC mismatch");

  std::array<char, kDictionarySize> dict{};
  for (std::size_t i = 0; i < kPreloadSize; ++i) dict[i] = kDictionaryPreload[i];
  std::size_t write = kPreloadSize;
  // The raw size is only a hint: a damaged header must not make us allocate.
  text->reserve(std::min<std::size_t>(rawSize, payload.size() * 8 + 64));
  std::size_t in = 0;
  while (in < payload.size()) {
    unsigned char control = static_cast<unsigned char>(payload[in++]);
    for (int bit = 0; bit < 8; ++bit) {
      if (in >= payload.size()) return Status::Corrupt("compressed RTF: no end mark");
      if (!(control & (1u << bit))) {
        char c = payload[in++];
        text->push_back(c);
        dict[write] = c;
        write = (write + 1) % kDictionarySize;
        continue;
      }
      if (in + 2 > payload.size()) return Status::Corrupt("compressed RTF: cut reference");
      std::uint16_t token = static_cast<std::uint16_t>(
          (static_cast<unsigned char>(payload[in]) << 8) | static_cast<unsigned char>(payload[in + 1]));
      in += 2;
      std::size_t offset = token >> 4;
      std::size_t len = (token & 0x0F) + kMinMatch;
      if (offset == write) return Status::OK();
      for (std::size_t k = 0; k < len; ++k) {
        char c = dict[(offset + k) % kDictionarySize];
        text->push_back(c);
        dict[write] = c;
        write = (write + 1) % kDictionarySize;
      }
    }
  }
  return Status::Corrupt("compressed RTF: no end mark");
}

}  // namespace store::rtf
