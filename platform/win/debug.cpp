#include "platform/win/debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/win/wide.h"

namespace {

constexpr std::size_t kKeep = 1 << 20;

std::mutex g_mutex;
std::string g_text;
std::function<void(std::string_view)> g_sink;

void Write(std::string_view text) {
  static const bool toStderr = [] {
    const char* e = std::getenv("QV_DEBUG_OUTPUT");
    return e && std::strcmp(e, "stderr") == 0;
  }();
  std::function<void(std::string_view)> sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_text.append(text);
    if (g_text.size() > kKeep) g_text.erase(0, g_text.size() - kKeep / 2);
    sink = g_sink;
    if (toStderr) std::fwrite(text.data(), 1, text.size(), stderr);
  }
  if (sink) sink(text);
}

}  // namespace

void OutputDebugStringA(LPCSTR text) {
  if (text) Write(text);
}

void OutputDebugStringW(LPCWSTR text) {
  if (text) Write(win::Utf16ToUtf8(text));
}

namespace win {

std::string DebugOutputText() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_text;
}

void ClearDebugOutput() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_text.clear();
}

void SetDebugOutputSink(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

}  // namespace win
