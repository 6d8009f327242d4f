// The log paths, shared between the thread that sets them (the add-in's
// initialisation) and the two log writers. Each is read and written under its
// own lock, so a writer sees either no path or a whole one.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

class SharedText {
 public:
  SharedText() = default;
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  std::string Get() const;
  void Set(std::string text);
  void Clear() { Set(std::string()); }
  bool Empty() const { return Get().empty(); }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// The Log folder (a Windows path ending with a backslash), the record log in
// it, and the error log the error writer last opened.
extern SharedText g_LogDir;
extern SharedText g_LogPath;
extern SharedText g_ErrorLogPath;

// Sets g_LogDir (a backslash is added when missing) and g_LogPath; an empty
// folder clears both.
void SetLogPaths(std::string_view logDir);
