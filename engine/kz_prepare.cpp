#include "engine/kz_prepare.h"

#include "engine/kz_format.h"

KZPrepared PreprocessText(const char* text, std::uint32_t length) {
  KZPrepared out;
  if (!text || length == 0) return out;
  out.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(length);
  std::uint8_t* w = out.bytes.get();
  std::uint8_t previous = 0;
  std::uint32_t run = 0;
  std::uint32_t n = 0;
  for (std::uint32_t i = 0; i < length; ++i) {
    auto c = static_cast<std::uint8_t>(text[i]);
    std::uint8_t s = (c == '\t' || c == '\n' || c == '\r' || c == ' ') ? std::uint8_t{' '} : c;
    if (s != previous) {
      w[n++] = s ^ kTextMask;
      previous = s;
      run = 0;
    } else {
      if (run < 3) w[n++] = s ^ kTextMask;
      ++run;
    }
  }
  out.length = n;
  return out;
}
