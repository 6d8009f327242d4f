// The saved base on disk: file names, whole-file writes, the checks an opened
// base passes before it is trusted, and the replacement of a saved base by a
// new one. The layouts themselves are in kz_format.h.
//
// Paths are Windows paths opened through the platform's file calls. Every
// failure throws std::runtime_error with a fixed text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/kz_format.h"

class KZMnemora;

// dir + "/" + name + ext into buffer; throws "Filename buffer size exceeded."
// when that and the terminating zero do not fit in size bytes.
void BuildFileName(const char* dir, const char* name, const char* ext, char* buffer, std::size_t size);

// Creates or truncates the file and writes the bytes in one block, then flushes.
// Throws "Could not open file for write." or "Write failed".
void WriteWholeFile(const char* path, const void* bytes, std::size_t length);

// Size of an existing file in bytes, or -1 when it cannot be opened.
std::int64_t ExistingFileSize(const char* path);

// The checks of an opened base; each throws "Base file is damaged." when the
// bytes cannot be trusted. The header must be a frozen base whose capacity
// holds the fixed nodes and whose node file size fits in 32 bits.
void ValidateHeader(const KZDBHdr& header);
// Slots in use between the fixed nodes and capacity, every link inside the
// slots in use, and links that keep every walk finite: a suffix or parent is
// one byte shorter, a child one byte longer, siblings ascend by symbol. The
// same pass computes the depth histogram into `histogram` (kHistBuckets
// buckets).
void ValidateNodes(const KZNode* nodes, std::uint32_t capacity, KZHistBucket* histogram);

// Replacing the base in dir so that a failure, or a crash at any moment,
// leaves either the old base or the new one, never a mix of their files:
// - CheckBaseDirectory before anything is deleted;
// - SaveTempBaseFiles writes the new files under temporary names, each whole
//   and flushed (it refuses while an interrupted commit is pending);
// - CommitBaseFiles puts an empty marker beside them (the commit point), renames
//   them over the old files, the header last, and removes the marker. A failure
//   before the first rename takes the marker back and keeps the old base; a
//   later one leaves the commit pending and throws;
// - RecoverBaseFiles, before a base is opened or saved, completes a pending
//   commit (or, if nothing was replaced and the new files are not whole, drops
//   it) and removes the temporary files of a save that never reached its commit;
// - RemoveTempBaseFiles cleans up after a failed save; under a marker the
//   temporary files are the base and stay.
//
// A caller that must know whether the new base is trusted yet stages an empty
// mark, kBaseName + kUnverifiedExt + kTempSuffix, flushed, before the save: the
// commit gives it its name (kBaseName + kUnverifiedExt) as the first base file
// is replaced, and an open that completes a commit does the same, so the new
// base never stands without it, while a commit that keeps the old base leaves
// the mark staged, which means nothing. Lifting the named mark is the caller's.
inline constexpr char kUnverifiedExt[] = ".unverified";
void CheckBaseDirectory(const char* dir);
void SaveTempBaseFiles(const KZMnemora& base, const char* dir);
void CommitBaseFiles(const char* dir);
void RecoverBaseFiles(const char* dir);
void RemoveTempBaseFiles(const char* dir);
