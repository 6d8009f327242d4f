// Watches a maildir for mails that other programs drop into its new/ and
// reports them on the watcher's own thread: a rename from tmp/ at once, a
// file written in place when it is closed, a hard link from tmp/ at once
// while its tmp/ name stands and otherwise once it has stayed unchanged for
// kSettle (a link's writer closed it before linking). A mail that a reader
// moved on to cur/ before its arrival was looked at is followed there and
// reported under its cur/ name. Only regular files count; dot names and
// symbolic links are passed over. The names that come and go in cur/ are
// reported too, so that an index of the folder can follow other programs.
// When the kernel's event queue overflowed, what happened meanwhile is
// unknown: the watcher says so, and its owner looks at the folder again.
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
    kArrived,       // a mail file is in new/, complete
    kArrivedInCur,  // a mail arrived in new/ and was moved to cur/ before it was reported
    kGone,          // a file left new/ (renamed away or deleted)
    kCurAdded,      // a file came into cur/ (another mail's, or a flag change)
    kCurRemoved,    // a file left cur/
    kLost,          // events were lost; the file name is empty
  };
  using Callback = std::function<void(Change change, const std::string& fileName)>;

  // How long a linked file whose tmp/ name is gone must stay unchanged.
  static constexpr std::chrono::milliseconds kSettle{200};

  NewMailWatcher() = default;
  ~NewMailWatcher();
  NewMailWatcher(const NewMailWatcher&) = delete;
  NewMailWatcher& operator=(const NewMailWatcher&) = delete;

  // Starts watching the maildir dir (its new/ and cur/); the callback runs
  // on the watcher thread, with names of files in new/ or cur/ as the change
  // says. Fails when already started or when inotify refuses.
  Status Start(const std::string& dir, Callback callback);
  // Stops and joins the thread; no callback runs after it returns.
  void Stop();
  bool running() const { return thread_.joinable(); }

 private:
  void Run();

  std::string dir_;
  int inotifyFd_ = -1;
  int newWatch_ = -1, curWatch_ = -1;
  int wakeFd_ = -1;  // an eventfd that Stop writes to
  Callback callback_;
  std::thread thread_;
};

}  // namespace store
