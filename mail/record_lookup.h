// Finding a mail's records in the record log, newest first. A mail is
// recognised by its sender name, its received time (within one millisecond)
// and its subject; its EntryID changes with every move and is not used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

// The fields of a record's text, split at TABs with a run of TABs counting as
// one separator; empty pieces never appear. Piece 0 is the time stamp, pieces
// 1 to 12 the line's fields. The text is taken up to its first NUL.
std::vector<std::string_view> SplitRecordFields(std::string_view text);

// Random access to the records of a log.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Byte size of the log, or -1 when it cannot be taken.
  virtual std::int64_t Size() = 0;
  // Reads count bytes at offset into buffer; false when they could not be read.
  virtual bool ReadAt(std::int64_t offset, std::size_t count, char* buffer) = 0;
};

struct RecordCodes {
  std::string entryCode;  // code of the newest older NN, NS, TN, TS or WL record
  std::string lastCode;   // code of the newest record that is not RL
};

// Searches from the last whole record to the first. A record that cannot be
// read ends the search with both codes empty.
RecordCodes FindRecordCodes(RecordSource& source, std::string_view senderName,
                            std::string_view subject, std::string_view receivedTimeText);

// The record log opened for reading, every kind of sharing allowed so that the
// record writer may go on appending. Not copyable; closed by its destructor.
class RecordLogFile : public RecordSource {
 public:
  RecordLogFile() = default;
  ~RecordLogFile() override;
  RecordLogFile(const RecordLogFile&) = delete;
  RecordLogFile& operator=(const RecordLogFile&) = delete;

  // Opens (or reopens) the file; false with the system error in LastError().
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  std::int64_t Size() override;
  bool ReadAt(std::int64_t offset, std::size_t count, char* buffer) override;

  // The system error of the last failed call.
  DWORD LastError() const { return lastError_; }

 private:
  HANDLE handle_ = nullptr;
  DWORD lastError_ = 0;
};
