#include "platform/win/virtual_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/win/file.h"

namespace {

std::mutex g_allocMutex;

std::map<std::uintptr_t, SIZE_T>& Allocations() {
  static auto* table = new std::map<std::uintptr_t, SIZE_T>;
  return *table;
}

int Protection(DWORD protect) {
  switch (protect) {
    case PAGE_NOACCESS: return PROT_NONE;
    case PAGE_READONLY: return PROT_READ;
    case PAGE_READWRITE: return PROT_READ | PROT_WRITE;
    default: return -1;
  }
}

}  // namespace

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
  int prot = Protection(protect);
  if (address || size == 0 || prot < 0 || !(allocationType & (MEM_COMMIT | MEM_RESERVE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (DWORD e = win::InjectedFileFault("VirtualAlloc", "")) {
    SetLastError(e);
    return nullptr;
  }
  // MAP_NORESERVE: pages are found when touched, as committed memory is on Windows.
  void* p = ::mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Randomly reached memory spends much of its time in page walks; large
  // pages cut them. Only advice: the kernel may not have any to give.
  if (allocationType & MEM_LARGE_PAGES) ::madvise(p, size, MADV_HUGEPAGE);
  std::lock_guard<std::mutex> lock(g_allocMutex);
  Allocations()[reinterpret_cast<std::uintptr_t>(p)] = size;
  return p;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  std::lock_guard<std::mutex> lock(g_allocMutex);
  auto key = reinterpret_cast<std::uintptr_t>(address);
  if (freeType == MEM_RELEASE) {
    auto it = Allocations().find(key);
    if (size != 0 || it == Allocations().end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ::munmap(address, it->second);
    Allocations().erase(it);
    return TRUE;
  }
  if (freeType == MEM_DECOMMIT) {
    // The range must lie inside one allocation.
    auto it = Allocations().upper_bound(key);
    if (it == Allocations().begin() || size == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    --it;
    if (key + size > it->first + it->second) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ::madvise(address, size, MADV_DONTNEED);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
