#include "engine/kz_prepare.h"

#include "engine/kz_format.h"

KZPrepared PreprocessText(const char* text, std::uint32_t length) {
  KZPrepared out;
  if (!text || length == 0) return out;
  out.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
  std::uint8_t* w = out.bytes.get();
  std::uint8_t previous = 0;
  std::uint32_t run = 0;  // repeats of the previous symbol, counted up to 4
  std::uint32_t n = 0;
  // Without branches: every symbol is written, and kept (n advanced) unless
  // it repeats the previous one a fourth time or more. The write stays within
  // the buffer, since n never passes i.
  for (std::uint32_t i = 0; i < length; ++i) {
    auto c = static_cast<std::uint8_t>(text[i]);
    bool blank = c == '\t' || c == '\n' || c == '\r' || c == ' ';
    std::uint8_t s = blank ? std::uint8_t{' '} : c;
    run = s == previous ? (run < 4 ? run + 1 : 4) : 0;
    w[n] = s ^ kTextMask;
    n += run <= 3;
    previous = s;
  }
  out.length = n;
  return out;
}
