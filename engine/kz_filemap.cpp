#include "engine/kz_filemap.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/kz_gate.h"
#include "engine/kz_trace.h"
#include "platform/win/file.h"
#include "platform/win/file_mapping.h"
#include "platform/win/handle.h"

namespace {

KZGate* g_FilemapGate = nullptr;
KZFilemapEntry g_MapTable[kMapTableEntries];

KZGate& Gate() {
  if (!g_FilemapGate) throw std::runtime_error("FileMap: registry not initialised");
  return *g_FilemapGate;
}

std::uint64_t FileSize64(HANDLE file) {
  DWORD high = 0;
  DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    throw std::runtime_error("FileMap: GetFileSize Failed");
  }
  return (static_cast<std::uint64_t>(high) << 32) | low;
}

void* MapLocked(const char* path, char mode, std::uint32_t size) {
  for (KZFilemapEntry& e : g_MapTable) {
    if (e.refCount > 0 && SameMapName(path, e.name)) {
      // A holder with a read-only or shorter view cannot serve this request.
      std::uint64_t need = size ? size : FileSize64(e.fileHandle);
      if ((e.mode == 'r' && mode != 'r') || need > e.viewBytes) {
        throw std::runtime_error("FileMap: already mapped with less access or a smaller size");
      }
      ++e.refCount;
      return e.view;
    }
  }
  KZFilemapEntry* entry = nullptr;
  for (KZFilemapEntry& e : g_MapTable) {
    if (e.refCount == 0) {
      entry = &e;
      break;
    }
  }
  if (!entry) throw std::runtime_error("FileMap: mapping table full");

  HANDLE file;
  if (mode == 'r') {
    file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  } else if (mode == 'w') {
    file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("FileMap: INVALID_HANDLE_VALUE");
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;

  HANDLE mapping = nullptr;
  void* view = nullptr;
  try {
    std::uint64_t fileSize = FileSize64(file);
    if (existed && mode != 'r' && fileSize > size) {
      LONG high = 0;
      if (SetFilePointer(file, static_cast<LONG>(size), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
          GetLastError() != ERROR_SUCCESS) {
        throw std::runtime_error("FileMap: SetFilePointer Failed");
      }
      if (!SetEndOfFile(file)) throw std::runtime_error("FileMap: SetEndOfFile Failed");
      fileSize = size;
    }
    if (size == 0 && !existed && mode == 'r') {
      if (fileSize > 0xFFFFFFFFu) throw std::runtime_error("FileMap: file too large");
      size = static_cast<std::uint32_t>(fileSize);
    }
    entry->size = size;
    NormaliseMapName(entry->name, path);
    mapping = CreateFileMappingA(file, nullptr, mode == 'r' ? PAGE_READONLY : PAGE_READWRITE, 0, size,
                                 entry->name);
    if (!mapping) throw std::runtime_error("FileMap: CreateFileMapping Failed");
    view = MapViewOfFile(mapping, mode == 'r' ? FILE_MAP_READ : FILE_MAP_WRITE, 0, 0, 0);
    if (!view) throw std::runtime_error("FileMap: MapViewOfFile Failed");
    entry->viewBytes = size ? size : fileSize;
  } catch (...) {
    if (mapping) CloseHandle(mapping);
    CloseHandle(file);
    entry->name[0] = '\0';
    throw;
  }
  entry->fileHandle = file;
  entry->mappingHandle = mapping;
  entry->view = view;
  entry->created = existed ? 0 : 1;
  entry->mode = mode;
  entry->refCount = 1;
  return view;
}

}  // namespace

void FilemapGateInit() {
  if (!g_FilemapGate) g_FilemapGate = new KZGate;
}

void FilemapGateExit() {
  delete g_FilemapGate;
  g_FilemapGate = nullptr;
}

void* FileMap(const char* path, char mode, std::uint32_t size) {
  if (std::strlen(path) >= kMapNameBytes) {
    throw std::invalid_argument("Filename length exceeds internal buffer limit.");
  }
  try {
    KZGateHold hold(Gate());
    return MapLocked(path, mode, size);
  } catch (const std::exception& e) {
    KZTrace(std::string("KZFM1(") + path + ", " + mode + ", " + std::to_string(size) + ") - " + e.what());
    throw;
  } catch (...) {
    KZTrace(std::string("KZFM1(") + path + ", " + mode + ", " + std::to_string(size) + ")");
    throw;
  }
}

void KZFilemap::unmap(const void* view) {
  KZGateHold hold(Gate());
  KZFilemapEntry* entry = nullptr;
  for (KZFilemapEntry& e : g_MapTable) {
    if (e.refCount > 0 && e.view == view) {
      entry = &e;
      break;
    }
  }
  if (!entry) throw std::logic_error("KZFilemap::unmap():  Pointer is not currently mapped.");
  if (--entry->refCount > 0) return;
  // Each release is tried whatever failed before it, so that no handle is
  // left open; the first failure is the one reported.
  const char* failure = nullptr;
  if (!UnmapViewOfFile(view)) failure = "KZFilemap::unmap(): UnmapViewOfFile Failed";
  if (!CloseHandle(entry->mappingHandle) && !failure) failure = "KZFilemap::unmap(): CloseHandle of hMap failed.";
  if (!CloseHandle(entry->fileHandle) && !failure) failure = "KZFilemap::unmap(): CloseHandle of hFile failed";
  entry->fileHandle = nullptr;
  entry->mappingHandle = nullptr;
  entry->view = nullptr;
  entry->name[0] = '\0';
  if (failure) throw std::runtime_error(failure);
}

std::size_t KZFilemap::HeldCount() {
  KZGateHold hold(Gate());
  std::size_t n = 0;
  for (const KZFilemapEntry& e : g_MapTable) n += e.refCount > 0 ? 1 : 0;
  return n;
}

bool SameMapName(const char* path, const char* stored) {
  for (;; ++path, ++stored) {
    char c = *path == '\\' ? '/' : *path;
    if (c != *stored) return false;
    if (c == '\0') return true;
  }
}

void NormaliseMapName(char* target, const char* path) {
  do {
    *target++ = *path == '\\' ? '/' : *path;
  } while (*path++ != '\0');
}
