#include "platform/store/compressed_rtf.h"

#include <gtest/gtest.h>

#include <random>

namespace store::rtf {
namespace {

std::string Bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

// The worked example of the format's public description.
TEST(CompressedRtf, DecodesPublishedExample) {
  std::string data = Bytes({0x2d, 0x00, 0x00, 0x00, 0x2b, 0x00, 0x00, 0x00, 0x4c, 0x5a, 0x46, 0x75,
                            0xf1, 0xc5, 0xc7, 0xa7, 0x03, 0x00, 0x0a, 0x00, 0x72, 0x63, 0x70, 0x67,
                            0x31, 0x32, 0x35, 0x42, 0x32, 0x0a, 0xf3, 0x20, 0x68, 0x65, 0x6c, 0x09,
                            0x00, 0x20, 0x62, 0x77, 0x05, 0xb0, 0x6c, 0x64, 0x7d, 0x0a, 0x80, 0x0f,
                            0xa0});
  std::string text;
  ASSERT_TRUE(Decompress(data, &text).ok());
  EXPECT_EQ(text, "{\\rtf1\\ansi\\ansicpg1252\\pard hello world}\r\n");
}

TEST(CompressedRtf, RoundTrips) {
  std::mt19937 rng(7);
  std::string random(20000, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  std::string repetitive;
  for (int i = 0; i < 5000; ++i) repetitive += "<a href=\"http://x.example/" + std::to_string(i % 50) + "\">";
  const std::string cases[] = {
      "",
      "a",
      "{\\rtf1\\ansi\\mac\\deff0\\deftab720",  // lies in the preloaded dictionary
      std::string(kDictionaryPreload) + std::string(kDictionaryPreload),
      std::string(10000, 'x'),  // references that overlap their own output
      repetitive,               // wraps the dictionary many times
      random,
  };
  for (const std::string& text : cases) {
    std::string packed = Compress(text);
    std::string back;
    ASSERT_TRUE(Decompress(packed, &back).ok()) << text.size();
    EXPECT_EQ(back, text);
    std::string raw;
    ASSERT_TRUE(Decompress(StoreUncompressed(text), &raw).ok());
    EXPECT_EQ(raw, text);
  }
  EXPECT_LT(Compress(repetitive).size(), repetitive.size() / 4);
}

TEST(CompressedRtf, RejectsDamagedInput) {
  std::string good = Compress("{\\rtf1 Some text with a <a href=\"http://x.example/\"> link}");
  std::string text;
  // Every truncation, into a buffer of exactly that size (ASan catches overreads).
  for (std::size_t n = 0; n < good.size(); ++n) {
    std::string cut = good.substr(0, n);
    EXPECT_FALSE(Decompress(cut, &text).ok()) << n;
  }
  std::string badCrc = good;
  badCrc[20] ^= 0x40;
  EXPECT_TRUE(Decompress(badCrc, &text).IsCorrupt());
  std::string badMagic = good;
  badMagic[8] = 'X';
  EXPECT_TRUE(Decompress(badMagic, &text).IsCorrupt());
  std::string hugeSize = good;
  hugeSize[3] = 0x7f;
  EXPECT_TRUE(Decompress(hugeSize, &text).IsCorrupt());
  std::string hugeRaw = StoreUncompressed("abc");
  hugeRaw[7] = 0x10;
  EXPECT_TRUE(Decompress(hugeRaw, &text).IsCorrupt());
  // A valid CRC over data without an end mark.
  std::string noEnd = Bytes({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  std::string header;
  for (std::uint32_t v : {static_cast<std::uint32_t>(noEnd.size() + 12), 8u, kCompressedMagic,
                          Crc32(noEnd)})
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>(v >> (8 * i)));
  EXPECT_TRUE(Decompress(header + noEnd, &text).IsCorrupt());
}

}  // namespace
}  // namespace store::rtf
