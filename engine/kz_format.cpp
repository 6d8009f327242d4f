#include "engine/kz_format.h"

#include <cstring>

void KZDBHdr::SetDefaults() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  capacity = kDefaultCapacity;
  ruleByte = 1;
  threshold = kDefaultThreshold;
  multiplier = 1;
  ruleWord = kDefaultRuleWord;
  pass = 1;
}
