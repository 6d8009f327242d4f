#include "platform/store/new_mail_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace store {

NewMailWatcher::~NewMailWatcher() { Stop(); }

Status NewMailWatcher::Start(const std::string& dir, Callback callback) {
  if (running()) return Status::InvalidArgument("watcher already running");
  inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotifyFd_ < 0) return Status::IoError(std::string("inotify: ") + std::strerror(errno));
  if (::inotify_add_watch(inotifyFd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
    Status s = Status::IoError("inotify " + dir + ": " + std::strerror(errno));
    ::close(inotifyFd_);
    inotifyFd_ = -1;
    return s;
  }
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    ::close(inotifyFd_);
    inotifyFd_ = -1;
    return Status::IoError(std::string("eventfd: ") + std::strerror(errno));
  }
  callback_ = std::move(callback);
  thread_ = std::thread([this] { Run(); });
  return Status::OK();
}

void NewMailWatcher::Stop() {
  if (!running()) return;
  std::uint64_t one = 1;
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
  thread_.join();
  ::close(inotifyFd_);
  ::close(wakeFd_);
  inotifyFd_ = wakeFd_ = -1;
  callback_ = nullptr;
}

void NewMailWatcher::Run() {
  alignas(inotify_event) char buf[8192];
  for (;;) {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    ssize_t n = ::read(inotifyFd_, buf, sizeof buf);
    if (n <= 0) continue;
    for (char* p = buf; p < buf + n;) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + ev->len;
      if (ev->len == 0 || (ev->mask & IN_ISDIR)) continue;
      std::string name(ev->name);
      if (name.empty() || name[0] == '.') continue;
      callback_(name);
    }
  }
}

}  // namespace store
