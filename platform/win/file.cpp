#include "platform/win/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win/handle.h"
#include "platform/win/paths.h"
#include "platform/win/wide.h"

namespace {

// One open of a file: what it does and what it lets others do.
struct OpenRecord {
  DWORD access;
  DWORD share;
};

using FileKey = std::pair<dev_t, ino_t>;

std::mutex g_shareMutex;
std::multimap<FileKey, OpenRecord>& ShareTable() {
  static auto* table = new std::multimap<FileKey, OpenRecord>;
  return *table;
}

std::mutex g_faultMutex;
win::FileFault g_fault;
win::WriteLimit g_writeLimit;

DWORD WriteAllowed(std::string_view hostPath, DWORD toWrite) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_writeLimit ? std::min(g_writeLimit(hostPath, toWrite), toWrite) : toWrite;
}

class FileObject : public win::KernelObject {
 public:
  FileObject(int fd, std::string path, FileKey key, DWORD access, DWORD share)
      : fd_(fd), path_(std::move(path)), key_(key), access_(access), share_(share) {}
  ~FileObject() override {
    {
      std::lock_guard<std::mutex> lock(g_shareMutex);
      auto range = ShareTable().equal_range(key_);
      for (auto it = range.first; it != range.second; ++it) {
        if (it->second.access == access_ && it->second.share == share_) {
          ShareTable().erase(it);
          break;
        }
      }
    }
    ::close(fd_);
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  DWORD access() const { return access_; }

 private:
  int fd_;
  std::string path_;
  FileKey key_;
  DWORD access_;
  DWORD share_;
};

bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

// True when an open with access/share may join the opens already recorded.
bool ShareAllows(const FileKey& key, DWORD access, DWORD share) {
  auto range = ShareTable().equal_range(key);
  for (auto it = range.first; it != range.second; ++it) {
    const OpenRecord& o = it->second;
    if ((access & GENERIC_READ) && !(o.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(o.share & FILE_SHARE_WRITE)) return false;
    if ((o.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((o.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
  }
  return true;
}

bool HeldWithoutDeleteShare(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return false;
  std::lock_guard<std::mutex> lock(g_shareMutex);
  auto range = ShareTable().equal_range(FileKey{st.st_dev, st.st_ino});
  for (auto it = range.first; it != range.second; ++it) {
    if (!(it->second.share & FILE_SHARE_DELETE)) return true;
  }
  return false;
}

std::shared_ptr<FileObject> File(HANDLE h) {
  auto f = win::HandleAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

HANDLE OpenHost(const std::string& host, DWORD access, DWORD share, DWORD disposition) {
  if (DWORD e = win::InjectedFileFault("CreateFile", host)) {
    SetLastError(e);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  if ((access & GENERIC_READ) && (access & GENERIC_WRITE)) {
    flags |= O_RDWR;
  } else if (access & GENERIC_WRITE) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  struct stat st;
  bool existed = ::stat(host.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  bool truncate = false;
  switch (disposition) {
    case CREATE_NEW:
      if (existed) {
        SetLastError(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT;
      truncate = true;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      truncate = true;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // The share check comes before any truncation, so a held file keeps its bytes.
  std::unique_lock<std::mutex> lock(g_shareMutex);
  if (existed && !ShareAllows(FileKey{st.st_dev, st.st_ino}, access, share)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  int fd = ::open(host.c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(errno == ENOENT && !existed && (flags & O_CREAT) ? ERROR_PATH_NOT_FOUND
                                                                 : win::ErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  if (truncate && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    ::close(fd);
    SetLastError(win::ErrorFromErrno(err));
    return INVALID_HANDLE_VALUE;
  }
  ::fstat(fd, &st);
  FileKey key{st.st_dev, st.st_ino};
  ShareTable().emplace(key, OpenRecord{access, share});
  lock.unlock();
  HANDLE h = win::NewHandle(std::make_shared<FileObject>(fd, host, key, access, share));
  bool reportsExisting = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
  SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

}  // namespace

namespace win {

void SetFileFault(FileFault fault) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_fault = std::move(fault);
}

void SetWriteLimit(WriteLimit limit) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_writeLimit = std::move(limit);
}

DWORD InjectedFileFault(std::string_view operation, std::string_view hostPath) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  return g_fault ? g_fault(operation, hostPath) : 0;
}

int FileDescriptor(HANDLE file) {
  auto f = HandleAs<FileObject>(file);
  return f ? f->fd() : -1;
}

std::string FileHostPath(HANDLE file) {
  auto f = HandleAs<FileObject>(file);
  return f ? f->path() : std::string();
}

bool CreateDirectoryTree(std::string_view windowsPath) {
  std::string host = HostPath(windowsPath);
  if (DWORD e = InjectedFileFault("CreateDirectory", host)) return Fail(e);
  std::string sofar;
  std::size_t i = 0;
  while (i <= host.size()) {
    std::size_t j = host.find('/', i);
    if (j == std::string::npos) j = host.size();
    sofar = host.substr(0, j);
    if (!sofar.empty()) {
      struct stat st;
      if (::stat(sofar.c_str(), &st) != 0) {
        if (::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return Fail(ErrorFromErrno(errno));
      } else if (!S_ISDIR(st.st_mode)) {
        return Fail(ERROR_PATH_NOT_FOUND);
      }
    }
    i = j + 1;
  }
  return true;
}

}  // namespace win

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, void*, DWORD disposition, DWORD,
                   HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return OpenHost(win::HostPath(name), access, shareMode, disposition);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  std::string utf8 = win::Utf16ToUtf8(name ? std::u16string_view(name) : std::u16string_view());
  return CreateFileA(utf8.c_str(), access, shareMode, security, disposition, flags, templateFile);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void*) {
  if (read) *read = 0;
  auto f = File(file);
  if (!f) return FALSE;
  if (!(f->access() & GENERIC_READ)) return Fail(ERROR_ACCESS_DENIED);
  if (DWORD e = win::InjectedFileFault("ReadFile", f->path())) return Fail(e);
  DWORD total = 0;
  while (total < toRead) {
    ssize_t n = ::read(f->fd(), static_cast<char*>(buffer) + total, toRead - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (read) *read = total;
      return Fail(win::ErrorFromErrno(errno));
    }
    if (n == 0) break;
    total += static_cast<DWORD>(n);
  }
  if (read) *read = total;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void*) {
  if (written) *written = 0;
  auto f = File(file);
  if (!f) return FALSE;
  if (!(f->access() & GENERIC_WRITE)) return Fail(ERROR_ACCESS_DENIED);
  if (DWORD e = win::InjectedFileFault("WriteFile", f->path())) return Fail(e);
  const DWORD allowed = WriteAllowed(f->path(), toWrite);
  DWORD total = 0;
  while (total < allowed) {
    ssize_t n = ::write(f->fd(), static_cast<const char*>(buffer) + total, allowed - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (written) *written = total;
      return Fail(win::ErrorFromErrno(errno));
    }
    total += static_cast<DWORD>(n);
  }
  if (written) *written = total;
  if (allowed < toWrite) return Fail(ERROR_DISK_FULL);
  return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
  auto f = File(file);
  if (!f) return INVALID_SET_FILE_POINTER;
  std::int64_t off = distanceHigh
                         ? static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                     static_cast<DWORD>(distance))
                         : distance;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(f->fd(), off, whence);
  if (r < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = static_cast<LONG>(static_cast<std::uint64_t>(r) >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(r);
}

BOOL SetEndOfFile(HANDLE file) {
  auto f = File(file);
  if (!f) return FALSE;
  if (DWORD e = win::InjectedFileFault("SetEndOfFile", f->path())) return Fail(e);
  off_t pos = ::lseek(f->fd(), 0, SEEK_CUR);
  if (pos < 0 || ::ftruncate(f->fd(), pos) != 0) return Fail(win::ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto f = File(file);
  if (!f) return INVALID_FILE_SIZE;
  struct stat st;
  if (::fstat(f->fd(), &st) != 0) {
    SetLastError(win::ErrorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  auto size = static_cast<std::uint64_t>(st.st_size);
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size);
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = File(file);
  if (!f) return FALSE;
  if (DWORD e = win::InjectedFileFault("FlushFileBuffers", f->path())) return Fail(e);
  if (::fsync(f->fd()) != 0) return Fail(win::ErrorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFileA(LPCSTR name) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  std::string host = win::HostPath(name);
  if (DWORD e = win::InjectedFileFault("DeleteFile", host)) return Fail(e);
  if (HeldWithoutDeleteShare(host)) return Fail(ERROR_SHARING_VIOLATION);
  struct stat st;
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(host.c_str()) != 0) return Fail(win::ErrorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  return DeleteFileA(win::Utf16ToUtf8(name).c_str());
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!from || !to) return Fail(ERROR_PATH_NOT_FOUND);
  std::string src = win::HostPath(from);
  std::string dst = win::HostPath(to);
  if (DWORD e = win::InjectedFileFault("MoveFileEx", src)) return Fail(e);
  struct stat st;
  if (::stat(src.c_str(), &st) != 0) return Fail(win::ErrorFromErrno(errno));
  if (HeldWithoutDeleteShare(src)) return Fail(ERROR_SHARING_VIOLATION);
  if (::stat(dst.c_str(), &st) == 0) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (HeldWithoutDeleteShare(dst)) return Fail(ERROR_ACCESS_DENIED);
  }
  if (::rename(src.c_str(), dst.c_str()) != 0) return Fail(win::ErrorFromErrno(errno));
  if (flags & MOVEFILE_WRITE_THROUGH) {
    // The move is only promised once the folder's entry is on disk; a folder
    // that cannot be flushed fails it, though the name has already changed.
    const std::size_t slash = dst.rfind('/');
    const std::string dir = slash == 0 || slash == std::string::npos ? std::string("/") : dst.substr(0, slash);
    if (DWORD e = win::InjectedFileFault("FlushFolder", dir)) return Fail(e);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(win::ErrorFromErrno(errno));
    int flushed = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (flushed != 0) return Fail(win::ErrorFromErrno(err));
  }
  return TRUE;
}

BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (!from || !to) return Fail(ERROR_PATH_NOT_FOUND);
  return MoveFileExA(win::Utf16ToUtf8(from).c_str(), win::Utf16ToUtf8(to).c_str(), flags);
}

BOOL CreateDirectoryA(LPCSTR name, void*) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  std::string host = win::HostPath(name);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  if (DWORD e = win::InjectedFileFault("CreateDirectory", host)) return Fail(e);
  if (::mkdir(host.c_str(), 0755) != 0) {
    return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win::ErrorFromErrno(errno));
  }
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR name, void* security) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  return CreateDirectoryA(win::Utf16ToUtf8(name).c_str(), security);
}

BOOL RemoveDirectoryA(LPCSTR name) {
  if (!name) return Fail(ERROR_PATH_NOT_FOUND);
  std::string host = win::HostPath(name);
  if (DWORD e = win::InjectedFileFault("RemoveDirectory", host)) return Fail(e);
  if (::rmdir(host.c_str()) != 0) return Fail(win::ErrorFromErrno(errno));
  return TRUE;
}

DWORD GetFileAttributesA(LPCSTR name) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  struct stat st;
  if (::stat(win::HostPath(name).c_str(), &st) != 0) {
    SetLastError(win::ErrorFromErrno(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (!(st.st_mode & S_IWUSR)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  return GetFileAttributesA(win::Utf16ToUtf8(name).c_str());
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  static const char kTemp[] = "C:\\Temp\\";
  win::CreateDirectoryTree(kTemp);
  DWORD need = sizeof kTemp - 1;
  if (!buffer || size <= need) return need + 1;
  std::memcpy(buffer, kTemp, need + 1);
  return need;
}

UINT GetTempFileNameA(LPCSTR dir, LPCSTR prefix, UINT unique, LPSTR out) {
  if (!dir || !out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string pre = prefix ? std::string(prefix).substr(0, 3) : std::string();
  std::string base = dir;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  static std::mutex counterMutex;
  static UINT counter = static_cast<UINT>(::getpid()) & 0xFFFF;
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT n;
    if (unique) {
      n = unique;
    } else {
      std::lock_guard<std::mutex> lock(counterMutex);
      counter = (counter + 1) & 0xFFFF;
      n = counter ? counter : 1;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%X.tmp", n);
    std::string full = base + pre + name;
    if (full.size() >= MAX_PATH) {
      SetLastError(ERROR_FILENAME_EXCED_RANGE);
      return 0;
    }
    if (unique) {
      std::memcpy(out, full.c_str(), full.size() + 1);
      return unique;
    }
    HANDLE h = CreateFileA(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      std::memcpy(out, full.c_str(), full.size() + 1);
      return n;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}
