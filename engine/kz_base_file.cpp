#include "engine/kz_base_file.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/kz_classify.h"
#include "engine/kz_filemap.h"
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

const char* const kExts[] = {kNodeExt, kHistExt, kHeaderExt};  // save order: header last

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

void ValidateNodes(const KZNode* nodes, std::uint32_t capacity) {
  const KZNode& root = nodes[kRootNode];
  std::uint32_t used = root.suffixNext;
  if (used < kFixedNodes || used > capacity) Damaged();
  if (root.depth != 0 || root.parent != 0 || root.suffix != 0 || root.firstChild != 1) Damaged();
  if (root.suffixHead >= used) Damaged();
  auto inside = [used](std::uint32_t link) { return link < used; };
  for (std::uint32_t i = 1; i < used; ++i) {
    const KZNode& n = nodes[i];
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
  WriteWholeFile(path, nodes_, static_cast<std::size_t>(Capacity()) * kNodeBytes);
}

KZMnemora::KZMnemora(const char* dir, const char* baseName, char mode, const KZRules& rules)
    : mode_(mode), directory_(dir), baseName_(baseName) {
  try {
    if (mode != 'w') throw std::runtime_error("A saved base opens in mode 'w' only.");
    BasePath headerPath = PathOf(dir, baseName, kHeaderExt);
    BasePath nodePath = PathOf(dir, baseName, kNodeExt);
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
    nodeStore_ = std::make_unique<KZNeurons>(header_, nodePath.text, 'w', rules.nodeThreshold, capacity);
    ValidateNodes(nodeStore_->Nodes(), saved);
    nodeStore_->PrepareFrozen();
    nodeStore_->PrepareFrozen();
    header_->ruleWord = static_cast<std::uint16_t>(rules.ruleWord & 0xFFFF);
    header_->capacity = capacity;
    histogram_ = std::make_unique<KZHist>(*nodeStore_, histPath.text, 'w');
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
  for (const char* ext : kExts) (void)PathOf(dir, kBaseName, ext, kTempSuffix);
  DWORD attrs = GetFileAttributesA(dir);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    throw std::runtime_error("Base directory does not exist.");
  }
}

void SaveTempBaseFiles(const KZMnemora& base, const char* dir) {
  base.Save(dir, kBaseName, kTempSuffix);
}

void CommitBaseFiles(const char* dir) {
  for (const char* ext : kExts) {
    BasePath from = PathOf(dir, kBaseName, ext, kTempSuffix);
    BasePath to = PathOf(dir, kBaseName, ext);
    if (!MoveFileExA(from.text, to.text, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      throw std::runtime_error("Could not replace base file.");
    }
  }
}

void RemoveTempBaseFiles(const char* dir) {
  for (const char* ext : kExts) {
    BasePath p = PathOf(dir, kBaseName, ext, kTempSuffix);
    if (GetFileAttributesA(p.text) != INVALID_FILE_ATTRIBUTES && !DeleteFileA(p.text)) {
      KZTrace(std::string("Could not remove ") + p.text);
    }
  }
}
