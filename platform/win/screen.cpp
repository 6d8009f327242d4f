#include "platform/win/screen.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Width and height in one word, so that a reader never sees half an update.
std::atomic<std::uint64_t> g_size{0};

std::uint64_t Pack(int w, int h) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(w)) << 32) |
         static_cast<std::uint32_t>(h);
}

std::uint64_t Size() {
  std::uint64_t s = g_size.load();
  if (s != 0) return s;
  int w = 1280, h = 1024;
  if (const char* e = std::getenv("QV_SCREEN_SIZE")) {
    int ew = 0, eh = 0;
    if (std::sscanf(e, "%dx%d", &ew, &eh) == 2 && ew > 0 && eh > 0) {
      w = ew;
      h = eh;
    }
  }
  std::uint64_t fresh = Pack(w, h);
  return g_size.compare_exchange_strong(s, fresh) ? fresh : s;
}

}  // namespace

int GetSystemMetrics(int index) {
  std::uint64_t s = Size();
  switch (index) {
    case SM_CXSCREEN: return static_cast<int>(s >> 32);
    case SM_CYSCREEN: return static_cast<int>(s & 0xFFFFFFFFu);
    default: return 0;
  }
}

namespace win {

void SetScreenSize(int width, int height) {
  if (width > 0 && height > 0) g_size.store(Pack(width, height));
}

}  // namespace win
