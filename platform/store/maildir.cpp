#include "platform/store/maildir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/store/fault.h"

namespace store::maildir {
namespace {

Status Errno(const std::string& what) {
  int e = errno;
  std::string msg = what + ": " + std::strerror(e);
  return e == ENOENT ? Status::NotFound(msg) : Status::IoError(msg);
}

// A folder, itself no symbolic link (the components above it may be).
bool IsDir(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A regular file, no symbolic link.
bool IsFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsDir(path))) return Status::OK();
  if (errno == EEXIST && IsLink(path)) return Status::InvalidArgument(path + ": a symbolic link, not followed");
  return Errno("mkdir " + path);
}

Status MakeParents(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return Status::OK();
  return MakeOuterDirs(path.substr(0, slash));
}

std::string Host() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "localhost";
  std::string h;
  // '/' and ':' would break the name; maildir writes them as octal escapes.
  for (char* p = buf; *p; ++p) {
    if (*p == '/') h += "\\057";
    else if (*p == ':') h += "\\072";
    else h.push_back(*p);
  }
  return h;
}

std::string SortedFlags(std::string flags) {
  std::sort(flags.begin(), flags.end());
  flags.erase(std::unique(flags.begin(), flags.end()), flags.end());
  return flags;
}

std::string CurName(const std::string& unique, const std::string& flags) {
  return unique + std::string(kInfoSeparator) + flags;
}

Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Errno("write");
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Status::OK();
}

// Writes the bytes to a fresh file in dir/tmp/ and syncs it; gives its path.
Status WriteTmp(const std::string& dir, std::string_view bytes, const std::string& unique,
                std::string* tmpPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = dir + "/tmp/" + unique + "." + std::to_string(counter++);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return Errno("create " + path);
    }
    Status s = WriteAll(fd, bytes);
    if (s.ok() && ::fsync(fd) != 0) s = Errno("fsync " + path);
    if (::close(fd) != 0 && s.ok()) s = Errno("close " + path);
    if (!s.ok()) {
      ::unlink(path.c_str());
      return s;
    }
    *tmpPath = path;
    return Status::OK();
  }
  return Status::IoError("no free name in " + dir + "/tmp");
}

std::int64_t NowMicros() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// The maildir that holds a file of its new/ or cur/.
std::string DirOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return path.substr(0, path.rfind('/', slash - 1));
}

// Links `from` to dir/sub/<name> without overwriting; on a clash a new unique
// name is made (keeping the delivery time). Gives the final unique name and
// path. The exact name is link()'s to refuse; the name under the other
// sub-folder or other flags is `taken`'s to tell, else the folder is read.
Status LinkNoReplace(const std::string& from, const std::string& dir, bool toNew,
                     const std::string& flags, const TakenName& taken, std::string* unique,
                     std::string* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = toNew ? *unique : CurName(*unique, flags);
    std::string target = dir + (toNew ? "/new/" : "/cur/") + name;
    MailFile existing;
    bool clash = taken ? taken(*unique) : Find(dir, *unique, &existing).ok();
    if (FaultInjected("LinkMail")) return Status::Injected("LinkMail");
    if (!clash && ::link(from.c_str(), target.c_str()) == 0) {
      *path = target;
      return Status::OK();
    }
    if (!clash && errno == ENOENT && !IsFile(from)) return Errno("link " + from);
    if (!clash && errno != EEXIST) return Errno("link " + target);
    *unique = NewUnique(DeliveryTimeOf(*unique).value_or(NowMicros()));
  }
  return Status::IoError("no free name in " + dir);
}

// Orders by unique name. A folder holds up to a hundred thousand names: they
// are sorted by their first eight bytes as one number (most differ there),
// and only moved once, into their places.
void SortByName(std::vector<MailFile>* files) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys(files->size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const std::string& u = (*files)[i].unique;
    std::uint64_t key = 0;
    for (std::size_t b = 0; b < 8; ++b) key = key << 8 | (b < u.size() ? static_cast<unsigned char>(u[b]) : 0u);
    keys[i] = {key, static_cast<std::uint32_t>(i)};
  }
  const std::vector<MailFile>& f = *files;
  std::sort(keys.begin(), keys.end(), [&f](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const int c = f[a.second].unique.compare(f[b.second].unique);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  std::vector<MailFile> sorted;
  sorted.reserve(keys.size());
  for (const auto& k : keys) sorted.push_back(std::move((*files)[k.second]));
  files->swap(sorted);
}

}  // namespace

// The folders above a maildir lie outside it: links there are followed.
Status MakeOuterDirs(const std::string& path) {
  struct stat st;
  if (path.empty() || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) return Status::OK();
  Status s = MakeParents(path);
  if (!s.ok()) return s;
  if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return Status::OK();
  return Errno("mkdir " + path);
}

Status Create(const std::string& dir) {
  Status s = MakeParents(dir);
  if (s.ok()) s = MakeDir(dir);
  for (const char* sub : {"/cur", "/new", "/tmp"}) {
    if (s.ok()) s = MakeDir(dir + sub);
  }
  return s;
}

bool IsMaildir(const std::string& dir) {
  return IsDir(dir) && IsDir(dir + "/cur") && IsDir(dir + "/new");
}

std::string_view UniqueOf(std::string_view fileName) {
  std::size_t at = fileName.find(kInfoSeparator);
  return at == std::string_view::npos ? fileName : fileName.substr(0, at);
}

std::string FlagsOf(std::string_view fileName) {
  std::size_t at = fileName.find(kInfoSeparator);
  if (at == std::string_view::npos) return "";
  return SortedFlags(std::string(fileName.substr(at + kInfoSeparator.size())));
}

std::string NewUnique(std::int64_t deliveredMicros) {
  static std::atomic<std::uint64_t> counter{static_cast<std::uint64_t>(NowMicros())};
  static const std::string host = Host();
  std::int64_t sec = deliveredMicros / 1000000;
  std::int64_t usec = deliveredMicros % 1000000;
  if (usec < 0) {
    usec += 1000000;
    --sec;
  }
  return std::to_string(sec) + ".M" + std::to_string(usec) + "P" + std::to_string(::getpid()) +
         "Q" + std::to_string(++counter) + "." + host;
}

std::optional<std::int64_t> DeliveryTimeOf(std::string_view unique) {
  std::size_t i = 0;
  std::int64_t sec = 0;
  while (i < unique.size() && i < 12 && unique[i] >= '0' && unique[i] <= '9')
    sec = sec * 10 + (unique[i++] - '0');
  // Only a seconds count of our era is a delivery time; "1.eml" is just a name.
  if (i < 9 || i > 11 || i >= unique.size() || unique[i] != '.') return std::nullopt;
  std::int64_t usec = 0;
  // Dovecot and others write the microseconds as "M<digits>" in the second part.
  std::size_t m = unique.find(".M", i) == i ? i + 2 : std::string_view::npos;
  if (m != std::string_view::npos) {
    std::size_t j = m;
    while (j < unique.size() && j - m < 6 && unique[j] >= '0' && unique[j] <= '9')
      usec = usec * 10 + (unique[j++] - '0');
    if (j == m || (j < unique.size() && unique[j] >= '0' && unique[j] <= '9')) usec = 0;
  }
  return sec * 1000000 + usec;
}

std::optional<std::uint64_t> SizeOf(std::string_view unique) {
  // The fields follow the host part, each after a comma.
  for (std::size_t at = unique.find(",S="); at != std::string_view::npos; at = unique.find(",S=", at + 1)) {
    std::size_t i = at + 3;
    std::uint64_t size = 0;
    while (i < unique.size() && i - at - 3 < 19 && unique[i] >= '0' && unique[i] <= '9')
      size = size * 10 + static_cast<std::uint64_t>(unique[i++] - '0');
    if (i > at + 3 && (i == unique.size() || unique[i] == ',')) return size;
  }
  return std::nullopt;
}

Status List(const std::string& dir, std::vector<MailFile>* files) {
  files->clear();
  if (FaultInjected(kListFault)) return Status::Injected(std::string(kListFault));
  for (bool inNew : {false, true}) {
    std::string sub = dir + (inNew ? "/new" : "/cur");
    DIR* d = ::opendir(sub.c_str());
    if (!d) return Errno("opendir " + sub);
    errno = 0;
    while (dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
      MailFile f;
      const std::size_t length = std::strlen(e->d_name);
      f.path.reserve(sub.size() + 1 + length);
      f.path.append(sub).append(1, '/').append(e->d_name, length);
      if (e->d_type == DT_UNKNOWN && !IsFile(f.path)) continue;
      f.unique = std::string(UniqueOf(e->d_name));
      f.flags = inNew ? "" : FlagsOf(e->d_name);
      f.inNew = inNew;
      files->push_back(std::move(f));
    }
    ::closedir(d);
  }
  SortByName(files);
  return Status::OK();
}

Status Count(const std::string& dir, std::size_t* count) {
  std::vector<MailFile> files;
  Status s = List(dir, &files);
  *count = s.ok() ? files.size() : 0;
  return s;
}

Status Find(const std::string& dir, std::string_view unique, MailFile* file) {
  if (unique.empty() || unique.find('/') != std::string_view::npos)
    return Status::InvalidArgument("bad mail name");
  std::string inNew = dir + "/new/" + std::string(unique);
  if (IsFile(inNew)) {
    *file = MailFile{std::string(unique), inNew, true, ""};
    return Status::OK();
  }
  if (FaultInjected(kListFault)) return Status::Injected(std::string(kListFault));
  std::string sub = dir + "/cur";
  DIR* d = ::opendir(sub.c_str());
  if (!d) return Errno("opendir " + sub);
  Status result = Status::NotFound(std::string(unique));
  while (dirent* e = ::readdir(d)) {
    std::string_view name(e->d_name);
    if (name[0] == '.' || UniqueOf(name) != unique) continue;
    if (e->d_type != DT_REG && (e->d_type != DT_UNKNOWN || !IsFile(sub + "/" + e->d_name))) continue;
    *file = FileAt(dir, false, name);
    result = Status::OK();
    break;
  }
  ::closedir(d);
  return result;
}

MailFile FileAt(const std::string& dir, bool inNew, std::string_view fileName) {
  return MailFile{std::string(UniqueOf(fileName)),
                  dir + (inNew ? "/new/" : "/cur/") + std::string(fileName), inNew,
                  inNew ? std::string() : FlagsOf(fileName)};
}

Status Deliver(const std::string& dir, std::string_view bytes, std::string unique, bool seen,
               MailFile* file, const TakenName& taken) {
  std::string tmp;
  Status s = WriteTmp(dir, bytes, unique, &tmp);
  if (!s.ok()) return s;
  std::string flags = seen ? "S" : "";
  std::string path;
  s = LinkNoReplace(tmp, dir, !seen, flags, taken, &unique, &path);
  ::unlink(tmp.c_str());
  if (!s.ok()) return s;
  *file = MailFile{unique, path, !seen, flags};
  return Status::OK();
}

Status Move(const MailFile& from, const std::string& toDir, std::string unique, MailFile* to,
            const TakenName& taken) {
  std::string path;
  Status s = LinkNoReplace(from.path, toDir, false, from.flags, taken, &unique, &path);
  if (!s.ok()) return s;
  // Until this unlink the mail is in both folders: a crash duplicates, never
  // loses. Gone meanwhile means another program renamed it: the link made is
  // taken back, and the caller finds the mail again.
  bool injected = FaultInjected("UnlinkMail");
  if (injected || ::unlink(from.path.c_str()) != 0) {
    Status e = injected ? Status::Injected("UnlinkMail") : Errno("unlink " + from.path);
    ::unlink(path.c_str());
    return e;
  }
  *to = MailFile{unique, path, false, from.flags};
  return Status::OK();
}

Status SetFlags(const MailFile& file, std::string flags, MailFile* changed) {
  flags = SortedFlags(std::move(flags));
  std::string target = DirOf(file.path) + "/cur/" + CurName(file.unique, flags);
  if (target != file.path && ::rename(file.path.c_str(), target.c_str()) != 0)
    return Errno("rename " + file.path);
  *changed = MailFile{file.unique, target, false, flags};
  return Status::OK();
}

Status Rewrite(const MailFile& file, std::string_view bytes, std::string unique, MailFile* changed,
               const TakenName& taken) {
  struct stat st;
  if (::lstat(file.path.c_str(), &st) != 0) return Errno("stat " + file.path);
  if (!S_ISREG(st.st_mode)) return Status::NotFound(file.path + ": no mail file");
  std::string dir = DirOf(file.path);
  std::string tmp;
  Status s = WriteTmp(dir, bytes, unique, &tmp);
  if (!s.ok()) return s;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::utimensat(AT_FDCWD, tmp.c_str(), times, 0);
  // Into cur/ even from new/: a rewritten mail is not a new delivery.
  std::string path;
  s = LinkNoReplace(tmp, dir, false, file.flags, taken, &unique, &path);
  ::unlink(tmp.c_str());
  if (!s.ok()) return s;
  bool injected = FaultInjected("UnlinkMail");
  if (injected || ::unlink(file.path.c_str()) != 0) {
    Status e = injected ? Status::Injected("UnlinkMail") : Errno("unlink " + file.path);
    ::unlink(path.c_str());
    return e;
  }
  *changed = MailFile{unique, path, false, file.flags};
  return Status::OK();
}

Status Remove(const MailFile& file) {
  if (::unlink(file.path.c_str()) != 0) return Errno("unlink " + file.path);
  return Status::OK();
}

Status ReadFile(const std::string& path, std::string* bytes) {
  bytes->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Errno("open " + path);
  char buf[65536];
  Status s;
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      s = Errno("read " + path);
      break;
    }
    if (n == 0) break;
    bytes->append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return s;
}

}  // namespace store::maildir
