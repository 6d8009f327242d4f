// Watches a maildir's new/ for mails that other programs drop there (a
// rename from tmp/, or a file written in place and closed) and reports each
// file name once, on the watcher's own thread.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "platform/store/status.h"

namespace store {

class NewMailWatcher {
 public:
  using Callback = std::function<void(const std::string& fileName)>;

  NewMailWatcher() = default;
  ~NewMailWatcher();
  NewMailWatcher(const NewMailWatcher&) = delete;
  NewMailWatcher& operator=(const NewMailWatcher&) = delete;

  // Starts watching dir (a maildir's new/); the callback runs on the watcher
  // thread. Fails when already started or when inotify refuses.
  Status Start(const std::string& dir, Callback callback);
  // Stops and joins the thread; no callback runs after it returns.
  void Stop();
  bool running() const { return thread_.joinable(); }

 private:
  void Run();

  int inotifyFd_ = -1;
  int wakeFd_ = -1;  // an eventfd that Stop writes to
  Callback callback_;
  std::thread thread_;
};

}  // namespace store
