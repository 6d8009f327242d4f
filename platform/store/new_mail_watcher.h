// Watches a maildir's new/ for mails that other programs drop there and
// reports them on the watcher's own thread: a rename from tmp/ at once, a
// file written in place when it is closed, a hard link from tmp/ at once
// while its tmp/ name stands and otherwise once it has stayed unchanged for
// kSettle (a link's writer closed it before linking). Only regular files
// count; dot names and symbolic links are passed over. When the kernel's
// event queue overflowed, what happened meanwhile is unknown: the watcher
// says so, and its owner looks at the folder again.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "platform/store/status.h"

namespace store {

class NewMailWatcher {
 public:
  enum class Change {
    kArrived,  // a mail file is there, complete
    kGone,     // a file left new/ (renamed away or deleted)
    kLost,     // events were lost; the file name is empty
  };
  using Callback = std::function<void(Change change, const std::string& fileName)>;

  // How long a linked file whose tmp/ name is gone must stay unchanged.
  static constexpr std::chrono::milliseconds kSettle{200};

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

  std::string dir_;
  int inotifyFd_ = -1;
  int wakeFd_ = -1;  // an eventfd that Stop writes to
  Callback callback_;
  std::thread thread_;
};

}  // namespace store
