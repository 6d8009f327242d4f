#include "mail/record_lookup.h"

#include <cstring>

#include "mail/ole_time.h"
#include "mail/record_format.h"
#include "mail/record_line.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"

std::vector<std::string_view> SplitRecordFields(std::string_view text) {
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = text.find_first_not_of('\t', pos);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find('\t', start);
    if (end == std::string_view::npos) end = text.size();
    fields.push_back(text.substr(start, end - start));
    pos = end;
  }
  return fields;
}

namespace {

bool IsEntryCode(std::string_view code) {
  return code == kCodeNewNonSpam || code == kCodeNewSpam || code == kCodeTrainingNonSpam ||
         code == kCodeTrainingSpam || code == kCodeWhiteList;
}

}  // namespace

RecordCodes FindRecordCodes(RecordSource& source, std::string_view senderName,
                            std::string_view subject, std::string_view receivedTimeText) {
  RecordCodes codes;
  const std::string sender = RecordFieldText(senderName);
  const std::string wantedSubject = RecordFieldText(subject);
  const double received = OleDateFromText(receivedTimeText);

  std::int64_t size = source.Size();
  if (size < 0) return codes;
  // Records start at whole multiples of the record size; a torn tail is not one.
  std::int64_t offset = (size / kRecordSize) * kRecordSize - kRecordSize;
  bool haveLast = false;
  char record[kRecordSize];
  for (; offset >= 0; offset -= kRecordSize) {
    if (!source.ReadAt(offset, kRecordTextMax, record)) return RecordCodes();
    record[kRecordTextMax] = '\0';
    std::vector<std::string_view> fields = SplitRecordFields(std::string_view(record));
    if (fields.size() <= record_log::kSubjectField) continue;
    std::string_view code = fields[record_log::kCodeField];
    if (code == kCodeRelocated) continue;
    if (fields[record_log::kSenderField] != sender) continue;
    if (CompareDateTime(OleDateFromText(fields[record_log::kReceivedField]), received) != 0) continue;
    std::string_view fieldSubject = fields[record_log::kSubjectField];
    if (fieldSubject.size() < 3) continue;
    if (fieldSubject.substr(0, fieldSubject.size() - 2) != wantedSubject) continue;
    if (!haveLast) {
      codes.lastCode = std::string(code.substr(0, 2));
      haveLast = true;
    } else if (IsEntryCode(code)) {
      codes.entryCode = std::string(code);
      break;
    }
  }
  return codes;
}

RecordLogFile::~RecordLogFile() { Close(); }

bool RecordLogFile::Open(const std::string& path) {
  Close();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    lastError_ = GetLastError();
    return false;
  }
  handle_ = file;
  return true;
}

void RecordLogFile::Close() {
  if (handle_ != nullptr) {
    CloseHandle(handle_);
    handle_ = nullptr;
  }
}

std::int64_t RecordLogFile::Size() {
  if (handle_ == nullptr) return -1;
  DWORD high = 0;
  SetLastError(ERROR_SUCCESS);
  DWORD low = GetFileSize(handle_, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    lastError_ = GetLastError();
    return -1;
  }
  return (static_cast<std::int64_t>(high) << 32) | low;
}

bool RecordLogFile::ReadAt(std::int64_t offset, std::size_t count, char* buffer) {
  if (handle_ == nullptr) return false;
  LONG high = static_cast<LONG>(offset >> 32);
  SetLastError(ERROR_SUCCESS);
  DWORD low = SetFilePointer(handle_, static_cast<LONG>(offset & 0xFFFFFFFF), &high, FILE_BEGIN);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    lastError_ = GetLastError();
    return false;
  }
  DWORD read = 0;
  if (!ReadFile(handle_, buffer, static_cast<DWORD>(count), &read, nullptr)) {
    lastError_ = GetLastError();
    return false;
  }
  if (read < count) std::memset(buffer + read, 0, count - read);
  return true;
}
