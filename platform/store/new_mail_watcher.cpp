#include "platform/store/new_mail_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

namespace store {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kEvents =
    IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE | IN_MODIFY | IN_MOVED_FROM | IN_DELETE;
constexpr std::uint32_t kCurEvents = IN_MOVED_TO | IN_CREATE | IN_MOVED_FROM | IN_DELETE;
// How long a rename out of new/ waits for its other half in cur/: the two
// halves of one rename come one after the other, this is only a bound.
constexpr std::chrono::seconds kFollowFor{5};

// Milliseconds until the earliest deadline, -1 for none.
int Timeout(const std::map<std::string, Clock::time_point>& pending) {
  if (pending.empty()) return -1;
  Clock::time_point first = pending.begin()->second;
  for (const auto& [name, at] : pending) first = std::min(first, at);
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

}  // namespace

NewMailWatcher::~NewMailWatcher() { Stop(); }

Status NewMailWatcher::Start(const std::string& dir, Callback callback) {
  if (running()) return Status::InvalidArgument("watcher already running");
  inotifyFd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotifyFd_ < 0) return Status::IoError(std::string("inotify: ") + std::strerror(errno));
  newWatch_ = ::inotify_add_watch(inotifyFd_, (dir + "/new").c_str(), kEvents | IN_ONLYDIR);
  curWatch_ = newWatch_ < 0 ? -1 : ::inotify_add_watch(inotifyFd_, (dir + "/cur").c_str(), kCurEvents | IN_ONLYDIR);
  if (newWatch_ < 0 || curWatch_ < 0) {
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
  dir_ = dir;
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
  inotifyFd_ = wakeFd_ = newWatch_ = curWatch_ = -1;
  callback_ = nullptr;
}

void NewMailWatcher::Run() {
  alignas(inotify_event) char buf[8192];
  // Linked files whose tmp/ name was already gone: reported once they have
  // been left alone for kSettle (a file written in place reports its close).
  std::map<std::string, Clock::time_point> pending;
  // Names that arrived in new/ but had left it when looked at, and the
  // renames out of new/ of such names (and of pending ones), by cookie, until
  // their other half shows in cur/.
  std::set<std::string> unreported;
  std::map<std::uint32_t, Clock::time_point> followed;
  auto regular = [this](const char* sub, const std::string& name, struct stat* st) {
    return ::lstat((dir_ + sub + name).c_str(), st) == 0 && S_ISREG(st->st_mode);
  };
  auto gone = [this](const std::string& name) {
    struct stat st;
    return ::lstat((dir_ + "/new/" + name).c_str(), &st) != 0 && errno == ENOENT;
  };
  for (;;) {
    pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, Timeout(pending)) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    ssize_t n = fds[0].revents ? ::read(inotifyFd_, buf, sizeof buf) : 0;
    for (char* p = buf; p < buf + std::max<ssize_t>(n, 0);) {
      auto* ev = reinterpret_cast<inotify_event*>(p);
      p += sizeof(inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        unreported.clear();
        followed.clear();
        callback_(Change::kLost, std::string());
        continue;
      }
      if (ev->len == 0 || (ev->mask & IN_ISDIR)) continue;
      std::string name(ev->name);
      if (name.empty() || name[0] == '.') continue;
      struct stat st;
      if (ev->wd == curWatch_) {
        if (ev->mask & (IN_MOVED_FROM | IN_DELETE)) {
          callback_(Change::kCurRemoved, name);
        } else if (regular("/cur/", name, &st)) {
          bool followedHere = (ev->mask & IN_MOVED_TO) && followed.erase(ev->cookie) > 0;
          callback_(followedHere ? Change::kArrivedInCur : Change::kCurAdded, name);
        }
        continue;
      }
      if (ev->mask & (IN_MOVED_FROM | IN_DELETE)) {
        bool unseen = unreported.erase(name) > 0 || pending.erase(name) > 0;
        if (unseen && (ev->mask & IN_MOVED_FROM)) followed[ev->cookie] = Clock::now() + kFollowFor;
        callback_(Change::kGone, name);
      } else if (ev->mask & IN_MODIFY) {
        auto it = pending.find(name);
        if (it != pending.end()) it->second = Clock::now() + kSettle;
      } else if (ev->mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) {
        pending.erase(name);
        if (regular("/new/", name, &st)) {
          callback_(Change::kArrived, name);
        } else if (gone(name)) {
          unreported.insert(name);
        }
      } else if (ev->mask & IN_CREATE) {
        if (regular("/new/", name, &st)) {
          // A second link means the writer's tmp/ name still stands: written and closed.
          if (st.st_nlink > 1) {
            callback_(Change::kArrived, name);
          } else {
            pending[name] = Clock::now() + kSettle;
          }
        } else if (gone(name)) {
          unreported.insert(name);
        }
      }
    }
    const Clock::time_point now = Clock::now();
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->second > now) {
        ++it;
        continue;
      }
      struct stat st;
      if (regular("/new/", it->first, &st)) callback_(Change::kArrived, it->first);
      it = pending.erase(it);
    }
    std::erase_if(followed, [now](const auto& f) { return f.second < now; });
  }
}

}  // namespace store
