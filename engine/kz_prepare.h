// Text preparation: every text is folded this way before it is learned,
// unlearned or classified. Whitespace (tab, line feed, carriage return, space)
// becomes a space, no symbol stays more than four times in a row, and every
// byte written is masked with kTextMask.
#pragma once

#include <cstdint>
#include <memory>

struct KZPrepared {
  std::unique_ptr<std::uint8_t[]> bytes;  // none for an absent or empty text
  std::uint32_t length = 0;               // bytes written, at most the input length
};

// One pass, one allocation of `length` bytes. Throws std::bad_alloc.
KZPrepared PreprocessText(const char* text, std::uint32_t length);
