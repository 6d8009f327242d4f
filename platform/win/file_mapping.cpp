#include "platform/win/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win/file.h"
#include "platform/win/handle.h"

namespace {

constexpr std::uint64_t kAllocationGranularity = 65536;

class MappingObject;

// One lock for the name table and the view table; the host calls under it are short.
std::mutex g_mapMutex;

std::map<std::string, std::weak_ptr<MappingObject>>& Names() {
  static auto* table = new std::map<std::string, std::weak_ptr<MappingObject>>;
  return *table;
}

struct View {
  std::shared_ptr<MappingObject> object;
  std::size_t length;
};

std::map<std::uintptr_t, View>& Views() {
  static auto* table = new std::map<std::uintptr_t, View>;
  return *table;
}

class MappingObject : public win::KernelObject {
 public:
  MappingObject(int fd, std::string hostPath, std::uint64_t size, bool writable, std::string name)
      : fd_(fd), hostPath_(std::move(hostPath)), size_(size), writable_(writable), name_(std::move(name)) {}
  MappingObject(const MappingObject&) = delete;
  MappingObject& operator=(const MappingObject&) = delete;
  ~MappingObject() override { ::close(fd_); }  // the name entry is an expired weak_ptr by now

  int fd() const { return fd_; }
  const std::string& hostPath() const { return hostPath_; }
  std::uint64_t size() const { return size_; }
  bool writable() const { return writable_; }

 private:
  int fd_;  // our own duplicate: the mapping outlives the file handle it was made from
  std::string hostPath_;
  std::uint64_t size_;
  bool writable_;
  std::string name_;
};

HANDLE FailNull(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE) return FailNull(ERROR_INVALID_PARAMETER);
  bool writable = protect == PAGE_READWRITE;
  std::uint64_t size = (static_cast<std::uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  bool anonymous = file == INVALID_HANDLE_VALUE;
  std::string hostPath = anonymous ? std::string() : win::FileHostPath(file);
  int fileFd = anonymous ? -1 : win::FileDescriptor(file);
  if (!anonymous && fileFd < 0) return FailNull(ERROR_INVALID_HANDLE);
  if (DWORD e = win::InjectedFileFault("CreateFileMapping", hostPath)) return FailNull(e);

  std::lock_guard<std::mutex> lock(g_mapMutex);
  std::string key = name ? std::string(name) : std::string();
  if (!key.empty()) {
    auto it = Names().find(key);
    if (it != Names().end()) {
      if (auto existing = it->second.lock()) {
        if (writable && !existing->writable()) return FailNull(ERROR_ACCESS_DENIED);
        HANDLE h = win::NewHandle(existing);
        SetLastError(ERROR_ALREADY_EXISTS);
        return h;
      }
      Names().erase(it);
    }
  }

  int fd = -1;
  if (anonymous) {
    if (size == 0) return FailNull(ERROR_INVALID_PARAMETER);
    fd = ::memfd_create("qv_mapping", MFD_CLOEXEC);
    if (fd < 0) return FailNull(win::ErrorFromErrno(errno));
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      int err = errno;
      ::close(fd);
      return FailNull(win::ErrorFromErrno(err));
    }
  } else {
    int mode = ::fcntl(fileFd, F_GETFL);
    if (mode < 0) return FailNull(ERROR_INVALID_HANDLE);
    if ((mode & O_ACCMODE) == O_WRONLY) return FailNull(ERROR_ACCESS_DENIED);
    if (writable && (mode & O_ACCMODE) != O_RDWR) return FailNull(ERROR_ACCESS_DENIED);
    struct stat st;
    if (::fstat(fileFd, &st) != 0) return FailNull(win::ErrorFromErrno(errno));
    auto fileSize = static_cast<std::uint64_t>(st.st_size);
    if (size == 0) {
      if (fileSize == 0) return FailNull(ERROR_INVALID_PARAMETER);
      size = fileSize;
    } else if (size > fileSize) {
      if (!writable) return FailNull(ERROR_ACCESS_DENIED);
      if (::ftruncate(fileFd, static_cast<off_t>(size)) != 0) return FailNull(win::ErrorFromErrno(errno));
    }
    fd = ::fcntl(fileFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return FailNull(win::ErrorFromErrno(errno));
  }

  auto object = std::make_shared<MappingObject>(fd, hostPath, size, writable, key);
  if (!key.empty()) Names()[key] = object;
  HANDLE h = win::NewHandle(object);
  SetLastError(ERROR_SUCCESS);
  return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
  auto object = win::HandleAs<MappingObject>(mapping);
  if (!object) return FailNull(ERROR_INVALID_HANDLE);
  bool write = (desiredAccess & FILE_MAP_WRITE) != 0;
  bool copy = (desiredAccess & FILE_MAP_COPY) != 0 && !write;
  if (write && !object->writable()) return FailNull(ERROR_ACCESS_DENIED);
  std::uint64_t offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
  if (offset % kAllocationGranularity != 0 || offset >= object->size()) {
    return FailNull(ERROR_INVALID_PARAMETER);
  }
  std::uint64_t length = bytes ? bytes : object->size() - offset;
  if (length > object->size() - offset) return FailNull(ERROR_ACCESS_DENIED);
  if (DWORD e = win::InjectedFileFault("MapViewOfFile", object->hostPath())) return FailNull(e);

  int prot = PROT_READ | ((write || copy) ? PROT_WRITE : 0);
  int flags = copy ? MAP_PRIVATE : MAP_SHARED;
  void* p = ::mmap(nullptr, static_cast<std::size_t>(length), prot, flags, object->fd(),
                   static_cast<off_t>(offset));
  if (p == MAP_FAILED) return FailNull(ERROR_NOT_ENOUGH_MEMORY);
  std::lock_guard<std::mutex> lock(g_mapMutex);
  Views()[reinterpret_cast<std::uintptr_t>(p)] = View{std::move(object), static_cast<std::size_t>(length)};
  SetLastError(ERROR_SUCCESS);
  return p;
}

BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  std::string hostPath;
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    auto it = Views().find(reinterpret_cast<std::uintptr_t>(baseAddress));
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    hostPath = it->second.object->hostPath();
  }
  // The hook runs outside the lock, as it does for the other calls.
  if (DWORD e = win::InjectedFileFault("UnmapViewOfFile", hostPath)) {
    SetLastError(e);
    return FALSE;
  }
  std::shared_ptr<MappingObject> doomed;  // may close the object outside the lock
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    auto it = Views().find(reinterpret_cast<std::uintptr_t>(baseAddress));
    if (it == Views().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ::munmap(const_cast<void*>(baseAddress), it->second.length);
    doomed = std::move(it->second.object);
    Views().erase(it);
  }
  return TRUE;
}

BOOL FlushViewOfFile(LPCVOID baseAddress, SIZE_T bytes) {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  auto it = Views().find(reinterpret_cast<std::uintptr_t>(baseAddress));
  if (it == Views().end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::size_t length = bytes && bytes < it->second.length ? bytes : it->second.length;
  if (::msync(const_cast<void*>(baseAddress), length, MS_SYNC) != 0) {
    SetLastError(win::ErrorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}
