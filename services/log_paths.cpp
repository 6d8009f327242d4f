#include "services/log_paths.h"

#include "services/record_log_format.h"

SharedText g_LogDir;
SharedText g_LogPath;
SharedText g_ErrorLogPath;

std::string SharedText::Get() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}

void SharedText::Set(std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  text_ = std::move(text);
}

void SetLogPaths(std::string_view logDir) {
  if (logDir.empty()) {
    g_LogPath.Clear();
    g_LogDir.Clear();
    return;
  }
  std::string dir(logDir);
  if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
  // The record log first: a writer that sees the folder also sees the file.
  g_LogPath.Set(dir + record_log::kFileName);
  g_LogDir.Set(dir);
}
