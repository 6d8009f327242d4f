#include "engine/kz_trace.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<bool> g_traceOn{true};
}

void KZTrace(std::string_view text) {
  if (!g_traceOn.load(std::memory_order_relaxed)) return;
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void KZTraceEnable(bool enabled) { g_traceOn.store(enabled, std::memory_order_relaxed); }
