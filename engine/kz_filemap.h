// The file-mapping registry: one process-wide table through which the engine
// maps every file it keeps open. A further request for a path already held gets
// the same view and one more holder; the file is closed when the last holder
// lets go. Mapping objects are named after the path with backslashes turned
// into slashes, so every mapping of one file sees the same bytes.
//
// Thread safety: every call takes the registry's own gate (g_FilemapGate),
// which may be taken while the interface gate is held, never the other way
// round. Failures are thrown as standard exceptions with fixed texts; a failed
// FileMap has closed whatever it opened.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win/types.h"

inline constexpr std::size_t kMapTableEntries = 100;  // more than the three files a base holds
inline constexpr std::size_t kMapNameBytes = 256;     // a path may have 255 bytes before its zero

struct KZFilemapEntry {
  HANDLE fileHandle;
  HANDLE mappingHandle;
  void* view;
  std::uint32_t size;       // size given at mapping time (0: the whole file)
  std::uint32_t refCount;   // holders; 0 means the entry is free
  char name[kMapNameBytes];  // normalised path, also the mapping object's name
  std::uint8_t created;     // the open did not report that the file already existed
  char mode;                // 'r' read-only, anything else writable
  std::uint64_t viewBytes;  // length of the view
};

// Set up and tear down the registry's gate at library load and unload. Both
// may be called more than once.
void FilemapGateInit();
void FilemapGateExit();

// Maps the file at path (a Windows path) and returns the view. Modes: 'r'
// read-only on an existing file, 'w' read-write on an existing file, any other
// letter read-write, opened or created (an existing longer file is cut to size).
// size 0 maps the whole file. Throws std::invalid_argument for a path of 256
// bytes or more, std::runtime_error otherwise. A path already held is shared
// only when the holder's view is writable if this request is, and at least as
// long as this request needs.
void* FileMap(const char* path, char mode, std::uint32_t size);

class KZFilemap {
 public:
  KZFilemap() = delete;
  // Drops one holder of the view; the last releases view, mapping and file.
  // Throws std::logic_error for an address that is not held.
  static void unmap(const void* view);
  // Number of entries held, for tests.
  static std::size_t HeldCount();
};

// True when path, reading every backslash as a slash, equals stored byte for byte.
bool SameMapName(const char* path, const char* stored);
// Copies path with every backslash turned into a slash, the zero included.
void NormaliseMapName(char* target, const char* path);
