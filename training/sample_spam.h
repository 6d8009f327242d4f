// Reading and dressing the sample spam that tops up the spam side of a training
// run when the user has fewer spam than non-spam mails. The file's layout is in
// sample_spam_format.h.
//
// A damaged file never makes the reader allocate or read past the file: a
// count that is not a whole number from 0 up gives 0; a record whose length or
// second number is missing, negative or too large for a 32-bit integer ends the
// reading (the file is then at its end); a length beyond the end of the file
// gives the bytes that are there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"
#include "services/log_paths.h"  // SharedText

// The sample-spam file of the program folder (program path, backslash, name).
// Set by the add-in on the user-interface thread, read by the training and
// counting threads.
extern SharedText g_SampleSpamPath;

// One open sample-spam file, read forwards through a buffer. Closed by its
// destructor.
class SampleSpamFile {
 public:
  SampleSpamFile() = default;
  ~SampleSpamFile();
  SampleSpamFile(const SampleSpamFile&) = delete;
  SampleSpamFile& operator=(const SampleSpamFile&) = delete;

  // Opens a Windows path for reading; false (and stays closed) when it cannot.
  bool Open(const std::string& path);
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  void Close();
  // Back to the first byte.
  bool Rewind();

  bool AtEnd();
  // The next byte (0..255), or -1 at the end of the file or on a read error.
  int ReadByte();
  // A decimal integer after optional white space, as a C library scan reads
  // it; the byte that ends it stays unread. nullopt when there is none or it
  // does not fit 32 bits.
  std::optional<std::int32_t> ReadDecimal();
  // Up to count bytes; fewer at the end of the file. Never reserves more than
  // the bytes left in the file.
  std::string ReadBytes(std::uint64_t count);
  // Moves to the end so that every further read finds nothing.
  void SkipToEnd();

 private:
  bool Fill();
  std::uint64_t Remaining() const;

  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::uint64_t size_ = 0;    // file size at opening
  std::uint64_t offset_ = 0;  // file offset of buffer_[0]
  std::vector<char> buffer_;
  std::size_t pos_ = 0;  // next byte in buffer_
  bool failed_ = false;  // a read failed: treated as the end
};

// The sample count at the file's current position: a whole number from 0 up,
// or 0 when there is none.
int ReadSampleCount(SampleSpamFile& file);

enum class SampleRecord {
  kText,       // a record was read
  kEnd,        // end of the file before a record marker
  kCancelled,  // the cancel flag was seen while looking for the marker
  kDamaged,    // the record's numbers are unusable; the file is now at its end
};

// Reads the next record's text (taken as it stands).
SampleRecord ReadSampleSpamRecord(SampleSpamFile& file, std::string* text);

// A copy of text with every host placeholder replaced by host and every
// recipient placeholder by recipient.
std::string FillSampleSpamTemplate(std::string_view text, std::string_view host,
                                   std::string_view recipient);

// When the file is closed, opens g_SampleSpamPath; then reads the sample count
// at the current position. nullopt when the file cannot be opened.
std::optional<int> OpenSampleSpamCount(SampleSpamFile& file);
