#include "engine/kz_base_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "engine/kz_classify.h"
#include "engine/kz_filemap.h"
#include "engine/kz_hist.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_neurons.h"
#include "engine/kz_trace.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"

namespace {

constexpr std::uint64_t kMaxMapBytes = 0xFFFFFFFFu;  // the registry maps at most this many bytes

[[noreturn]] void Damaged() { throw std::runtime_error("Base file is damaged."); }

struct BasePath {
  char text[kFileNameBuffer];
};

BasePath PathOf(const char* dir, const char* name, const char* ext, const char* suffix = "") {
  std::string full = std::string(ext) + suffix;
  BasePath p;
  BuildFileName(dir, name, full.c_str(), p.text, sizeof p.text);
  return p;
}

// Cuts a file back to the length it had before a failed open grew it.
void CutBack(const char* path, std::int64_t length) {
  HANDLE f = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = f != INVALID_HANDLE_VALUE;
  if (ok) {
    LONG high = static_cast<LONG>(length >> 32);
    DWORD low = SetFilePointer(f, static_cast<LONG>(length & 0xFFFFFFFF), &high, FILE_BEGIN);
    ok = (low != INVALID_SET_FILE_POINTER || GetLastError() == ERROR_SUCCESS) && SetEndOfFile(f);
    CloseHandle(f);
  }
  if (!ok) KZTrace(std::string("Could not cut back ") + path);
}

const char* const kExts[] = {kNodeExt, kHistExt, kHeaderExt};  // save and rename order: header last

bool Exists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
bool Exists(const BasePath& p) { return Exists(p.text); }

// The longest names a save uses are the temporary ones; they are all as long.
bool TempNamesFit(const char* dir) {
  return std::strlen(dir) + 1 + std::strlen(kBaseName) + std::strlen(kHeaderExt) + std::strlen(kTempSuffix) + 1 <=
         kFileNameBuffer;
}

// The names of the mark a caller stages for a new base, when they fit.
bool MarkNamesFit(const char* dir) {
  return std::strlen(dir) + 1 + std::strlen(kBaseName) + std::strlen(kUnverifiedExt) + std::strlen(kTempSuffix) + 1 <=
         kFileNameBuffer;
}

// Each rename is on disk, the folder's entry included, before the next step.
bool Moved(const BasePath& from, const BasePath& to) {
  return MoveFileExA(from.text, to.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}
void Rename(const BasePath& from, const BasePath& to) {
  if (!Moved(from, to)) throw std::runtime_error("Could not replace base file.");
}

// The staged mark takes its name with the first replaced file: from there on the
// new base is the one the next open completes, and it must not stand unmarked.
void NameStagedMark(const char* dir) {
  if (!MarkNamesFit(dir)) return;
  BasePath staged = PathOf(dir, kBaseName, kUnverifiedExt, kTempSuffix);
  if (Exists(staged)) Rename(staged, PathOf(dir, kBaseName, kUnverifiedExt));
}

// A marker that cannot be removed is reported and left: the next open or save
// settles it, completing a commit whose temporary files are still there.
void RemoveMarker(const BasePath& marker) {
  if (!DeleteFileA(marker.text)) KZTrace(std::string("Could not remove ") + marker.text);
}

bool ReadExact(const char* path, void* bytes, DWORD length) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD read = 0;
  bool ok = ReadFile(f, bytes, length, &read, nullptr) && read == length;
  CloseHandle(f);
  return ok;
}

// The temporary files hold a whole base: a header, a node file of exactly its
// capacity and a whole histogram.
bool WholeTempFiles(const char* dir) {
  BasePath header = PathOf(dir, kBaseName, kHeaderExt, kTempSuffix);
  KZDBHdr h;
  if (ExistingFileSize(header.text) != static_cast<std::int64_t>(kHeaderBytes) ||
      !ReadExact(header.text, &h, kHeaderBytes) || h.capacity < kFixedNodes) {
    return false;
  }
  return ExistingFileSize(PathOf(dir, kBaseName, kNodeExt, kTempSuffix).text) ==
             static_cast<std::int64_t>(std::uint64_t{h.capacity} * kNodeBytes) &&
         ExistingFileSize(PathOf(dir, kBaseName, kHistExt, kTempSuffix).text) ==
             static_cast<std::int64_t>(kHistBytes);
}

}  // namespace

void BuildFileName(const char* dir, const char* name, const char* ext, char* buffer, std::size_t size) {
  std::size_t d = std::strlen(dir), n = std::strlen(name), e = std::strlen(ext);
  if (d + 1 + n + e + 1 > size) throw std::runtime_error("Filename buffer size exceeded.");
  std::memcpy(buffer, dir, d);
  buffer[d] = '/';
  std::memcpy(buffer + d + 1, name, n);
  std::memcpy(buffer + d + 1 + n, ext, e + 1);
}

void WriteWholeFile(const char* path, const void* bytes, std::size_t length) {
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) throw std::runtime_error("Could not open file for write.");
  DWORD written = 0;
  bool ok = length <= kMaxMapBytes && WriteFile(f, bytes, static_cast<DWORD>(length), &written, nullptr) &&
            written == length && FlushFileBuffers(f);
  CloseHandle(f);
  if (!ok) throw std::runtime_error("Write failed");
}

std::int64_t ExistingFileSize(const char* path) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return -1;
  DWORD high = 0;
  DWORD low = GetFileSize(f, &high);
  bool failed = low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS;
  CloseHandle(f);
  if (failed) return -1;
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

void ValidateHeader(const KZDBHdr& h) {
  if (h.frozen != 1) Damaged();
  if (h.capacity < kFixedNodes) Damaged();
  if (std::uint64_t{h.capacity} * kNodeBytes > kMaxMapBytes) Damaged();
}

void ValidateNodes(const KZNode* nodes, std::uint32_t capacity, KZHistBucket* histogram) {
  const KZNode& root = nodes[kRootNode];
  std::uint32_t used = root.suffixNext;
  if (used < kFixedNodes || used > capacity) Damaged();
  if (root.depth != 0 || root.parent != 0 || root.suffix != 0 || root.firstChild != 1) Damaged();
  if (root.suffixHead >= used) Damaged();
  std::memset(static_cast<void*>(histogram), 0, kHistBytes);
  auto inside = [used](std::uint32_t link) { return link < used; };
  for (std::uint32_t i = 1; i < used; ++i) {
    const KZNode& n = nodes[i];
    if (n.depth != 0) KZHist::Add(histogram, n);
    if (i < kFixedNodes) {
      if (n.depth != 1 || n.symbol != i - 1 || n.parent != 0 || n.suffix != 0) Damaged();
      if (n.next != (i < 256 ? i + 1 : 0)) Damaged();
    } else if (n.depth == 0) {
      continue;  // a free slot: nothing may link to it, which the depth rules below ensure
    } else {
      if (n.depth < 2) Damaged();
      if (!inside(n.parent) || nodes[n.parent].depth != n.depth - 1) Damaged();
      if (!inside(n.suffix) || nodes[n.suffix].depth != n.depth - 1) Damaged();
      if (n.next != 0 && (!inside(n.next) || nodes[n.next].depth != n.depth || nodes[n.next].symbol <= n.symbol)) {
        Damaged();
      }
    }
    if (n.firstChild != 0 && (!inside(n.firstChild) || nodes[n.firstChild].depth != n.depth + 1)) Damaged();
    if (!inside(n.suffixHead) || !inside(n.suffixNext)) Damaged();
    if (n.spam > n.total) Damaged();
  }
  if (root.spam > root.total) Damaged();
}

KZNeurons::KZNeurons(KZDBHdr* header, const char* path, char mode, std::uint32_t threshold, std::uint32_t slots)
    : header_(header), threshold_(threshold) {
  std::uint32_t count = slots ? slots : header_->capacity;
  std::uint64_t bytes = std::uint64_t{count} * kNodeBytes;
  if (count < kFixedNodes || bytes > kMaxMapBytes) throw std::runtime_error("Base file is damaged.");
  nodes_ = static_cast<KZNode*>(FileMap(path, mode, static_cast<std::uint32_t>(bytes)));
  mapped_ = true;
  slots_ = count;
  FillLogTable();
}

void KZNeurons::Save(const char* path) const {
  SettleCounts();
  WriteWholeFile(path, nodes_, static_cast<std::size_t>(Capacity()) * kNodeBytes);
}

KZMnemora::KZMnemora(const char* dir, const char* baseName, char mode, const KZRules& rules)
    : mode_(mode), directory_(dir), baseName_(baseName) {
  BasePath nodePath{};
  std::int64_t grownFrom = -1;  // the node file's length before this open grew it
  try {
    if (mode != 'w') throw std::runtime_error("A saved base opens in mode 'w' only.");
    BasePath headerPath = PathOf(dir, baseName, kHeaderExt);
    nodePath = PathOf(dir, baseName, kNodeExt);
    BasePath histPath = PathOf(dir, baseName, kHistExt);
    // A short file would be padded with zeros by its writable mapping; refuse it
    // before anything is mapped.
    std::int64_t headerSize = ExistingFileSize(headerPath.text);
    if (headerSize >= 0 && headerSize < static_cast<std::int64_t>(kHeaderBytes)) Damaged();
    header_ = static_cast<KZDBHdr*>(FileMap(headerPath.text, 'w', kHeaderBytes));
    mapped_ = true;
    ValidateHeader(*header_);
    std::uint32_t saved = header_->capacity;
    std::uint32_t capacity = std::max(saved, rules.capacity);
    if (std::uint64_t{capacity} * kNodeBytes > kMaxMapBytes) Damaged();
    std::int64_t nodeSize = ExistingFileSize(nodePath.text);
    if (nodeSize >= 0 && static_cast<std::uint64_t>(nodeSize) < std::uint64_t{saved} * kNodeBytes) Damaged();
    // The nodes are checked at their saved size, so that a rejected base has
    // not grown; the header is written only once everything holds.
    nodeStore_ = std::make_unique<KZNeurons>(header_, nodePath.text, 'w', rules.nodeThreshold, saved);
    KZHistBucket histogram[kHistBuckets];
    ValidateNodes(nodeStore_->Nodes(), saved, histogram);
    if (capacity > saved) {
      nodeStore_.reset();
      if (std::uint64_t{capacity} * kNodeBytes > static_cast<std::uint64_t>(nodeSize)) grownFrom = nodeSize;
      nodeStore_ = std::make_unique<KZNeurons>(header_, nodePath.text, 'w', rules.nodeThreshold, capacity);
    }
    nodeStore_->PrepareFrozen();
    histogram_ = std::make_unique<KZHist>(*nodeStore_, histPath.text, 'w', histogram);
    header_->ruleWord = static_cast<std::uint16_t>(rules.ruleWord & 0xFFFF);
    header_->capacity = capacity;
  } catch (...) {
    histogram_.reset();
    nodeStore_.reset();
    if (mapped_) {
      try {
        KZFilemap::unmap(header_);
      } catch (const std::exception& e) {
        KZTrace(std::string("~KZMnemora() - ") + e.what());
      }
    }
    mapped_ = false;
    header_ = nullptr;
    if (grownFrom >= 0) CutBack(nodePath.text, grownFrom);
    KZTrace(std::string("KZB1('") + dir + "', '" + baseName + "', " + mode + ", rules)");
    throw;
  }
}

void KZMnemora::Save(const char* dir, const char* baseName, const char* suffix) const {
  nodeStore_->Save(PathOf(dir, baseName, kNodeExt, suffix).text);
  histogram_->Save(PathOf(dir, baseName, kHistExt, suffix).text);
  WriteWholeFile(PathOf(dir, baseName, kHeaderExt, suffix).text, header_, kHeaderBytes);
}

void KZMnemora::Reload(const char* dir, const char* baseName) {
  try {
    header_->capacity = nodeStore_->SlotsUsed();
    if (mapped_) {
      // The old view must go first, or the registry would hand it out again.
      std::uint32_t threshold = nodeStore_->Threshold();
      histogram_.reset();
      nodeStore_.reset();
      nodeStore_ = std::make_unique<KZNeurons>(header_, PathOf(dir, baseName, kNodeExt).text, 'w', threshold);
      histogram_ = std::make_unique<KZHist>(*nodeStore_, PathOf(dir, baseName, kHistExt).text, 'w');
    }
  } catch (...) {
    KZTrace("KZNB11()");
    throw;
  }
}

void CheckBaseDirectory(const char* dir) {
  if (!TempNamesFit(dir)) throw std::runtime_error("Filename buffer size exceeded.");
  DWORD attrs = GetFileAttributesA(dir);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    throw std::runtime_error("Base directory does not exist.");
  }
}

void SaveTempBaseFiles(const KZMnemora& base, const char* dir) {
  // Under a marker these files would count as the base while half written.
  if (Exists(PathOf(dir, kBaseName, kCommitExt))) throw std::runtime_error("Base replacement still pending.");
  base.Save(dir, kBaseName, kTempSuffix);
}

void CommitBaseFiles(const char* dir) {
  BasePath marker = PathOf(dir, kBaseName, kCommitExt);
  // The marker gets its name by a write-through rename, so that it and the
  // temporary files it vouches for are on disk before anything is replaced.
  WriteWholeFile(PathOf(dir, kBaseName, kCommitExt, kTempSuffix).text, "", 0);
  Rename(PathOf(dir, kBaseName, kCommitExt, kTempSuffix), marker);
  for (std::size_t i = 0; i < std::size(kExts); ++i) {
    if (Moved(PathOf(dir, kBaseName, kExts[i], kTempSuffix), PathOf(dir, kBaseName, kExts[i]))) {
      if (i == 0) NameStagedMark(dir);
      continue;
    }
    // Before the first rename the old base is whole: taking the marker back
    // keeps it. After it the commit stays for the next open to complete.
    if (i == 0) RemoveMarker(marker);
    throw std::runtime_error("Could not replace base file.");
  }
  RemoveMarker(marker);
}

void RecoverBaseFiles(const char* dir) {
  if (!TempNamesFit(dir)) return;  // no save can have been made here
  BasePath marker = PathOf(dir, kBaseName, kCommitExt);
  if (!Exists(marker)) {
    RemoveTempBaseFiles(dir);  // a save that never reached its commit
    return;
  }
  bool noneReplaced = true;
  for (const char* ext : kExts) noneReplaced = noneReplaced && Exists(PathOf(dir, kBaseName, ext, kTempSuffix));
  if (noneReplaced && !WholeTempFiles(dir)) {
    // Nothing replaced yet and the new files are not whole: the old base stays.
    RemoveMarker(marker);
    RemoveTempBaseFiles(dir);
    return;
  }
  NameStagedMark(dir);
  for (const char* ext : kExts) {
    BasePath from = PathOf(dir, kBaseName, ext, kTempSuffix);
    if (Exists(from)) Rename(from, PathOf(dir, kBaseName, ext));
  }
  RemoveMarker(marker);
}

void RemoveTempBaseFiles(const char* dir) {
  if (!TempNamesFit(dir)) return;
  // Under a marker the temporary files are the base and stay.
  if (Exists(PathOf(dir, kBaseName, kCommitExt))) return;
  for (const char* ext : {kNodeExt, kHistExt, kHeaderExt, kCommitExt}) {
    BasePath p = PathOf(dir, kBaseName, ext, kTempSuffix);
    if (Exists(p) && !DeleteFileA(p.text)) KZTrace(std::string("Could not remove ") + p.text);
  }
}
