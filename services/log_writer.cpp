#include "services/log_writer.h"

#include <string>

#include "platform/win/clock.h"
#include "platform/win/debug.h"
#include "platform/win/handle.h"
#include "platform/win/file.h"
#include "platform/win/message_box.h"
#include "services/common.h"
#include "services/error_log_format.h"
#include "services/log_paths.h"
#include "services/record_log_format.h"

namespace {

// Each stream belongs to its writer thread alone.
HANDLE g_RecordLogStream = INVALID_HANDLE_VALUE;
HANDLE g_ErrorLogStream = INVALID_HANDLE_VALUE;

constexpr char kLogCaption[] = "Quorvane Log";
constexpr char kErrorLogCaption[] = "Quorvane Error Log";

void Close(HANDLE* stream) {
  if (*stream != INVALID_HANDLE_VALUE) CloseHandle(*stream);
  *stream = INVALID_HANDLE_VALUE;
}

bool FolderExists(const std::string& dir) {
  DWORD a = GetFileAttributesA(dir.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Opens an existing file for appending (others may read) or creates it.
HANDLE OpenOrCreate(const std::string& path, DWORD createShare) {
  if (FileExists(path)) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, createShare, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

void ReportError(const char* text) {
  if (TCommon* c = TCommon::Active()) c->LogError(text);
}

// Copies the oldest entry; false when the queue is empty.
bool Front(CRITICAL_SECTION* lock, LogQueue* queue, LogEntry* entry) {
  EnterCriticalSection(lock);
  bool any = !queue->empty();
  if (any) *entry = queue->front();
  LeaveCriticalSection(lock);
  return any;
}

void PopFront(CRITICAL_SECTION* lock, LogQueue* queue) {
  EnterCriticalSection(lock);
  if (!queue->empty()) queue->pop_front();
  LeaveCriticalSection(lock);
}

bool WriteAtEnd(HANDLE stream, const void* data, DWORD size) {
  if (SetFilePointer(stream, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) return false;
  DWORD written = 0;
  return WriteFile(stream, data, size, &written, nullptr) && written == size;
}

// A record cut short (by a failed write, or a crash in one) is blanked to a
// whole record of NUL bytes: readers find no line in it, and every record
// after it starts at its multiple of the record size.
bool SealTornRecord(HANDLE stream) {
  DWORD high = 0;
  DWORD low = GetFileSize(stream, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
  unsigned long long size = (static_cast<unsigned long long>(high) << 32) | low;
  unsigned long long rest = size % record_log::kRecordSize;
  if (rest == 0) return true;
  unsigned long long start = size - rest;
  LONG startHigh = static_cast<LONG>(start >> 32);
  if (SetFilePointer(stream, static_cast<LONG>(start & 0xFFFFFFFFu), &startHigh, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS) {
    return false;
  }
  static const char kBlank[record_log::kRecordSize] = {};
  DWORD written = 0;
  return WriteFile(stream, kBlank, sizeof kBlank, &written, nullptr) && written == sizeof kBlank;
}

enum class RecordWrite {
  kWritten,
  kLost,      // the record is not in the file; the file is whole
  kFileTorn,  // the file ends in a piece of a record until the next open
};

RecordWrite AppendRecord(HANDLE stream, const std::string& queued) {
  std::string line = record_log::FitRecordLine(queued);
  char record[record_log::kRecordSize];
  record_log::LayRecord(line, record);
  // Records hold senders and subjects: only the event is traced, never the text.
  OutputDebugStringA("Write to log file\n");
  if (WriteAtEnd(stream, record, sizeof record)) return RecordWrite::kWritten;
  return SealTornRecord(stream) ? RecordWrite::kLost : RecordWrite::kFileTorn;
}

// Does what a hand-over asks, in its place in the queue. The answer comes
// with the file closed: a batch holds it against every other opener, and the
// caller is free to read it the moment it is answered.
void AnswerHandOver(LogHandOver& handOver) {
  if (!handOver.Take()) return;  // its caller gave up: nothing is done
  bool ok = true;
  DWORD error = ERROR_SUCCESS;
  if (handOver.kind() == LogHandOver::Kind::kSync) {
    ok = SyncRecordLogFile(&error);
    if (!ok) ReportError("File Flush Error...");
  }
  CloseRecordLog();
  if (handOver.kind() == LogHandOver::Kind::kRestart) ok = RemoveRecordLog(&error);
  handOver.Answer(ok, error);
}

// One pass over the record queue: every waiting entry, in order. The file is
// opened for the first line (and again after a restart) and closed at the end.
void WriteRecordBatch(LogQueue* queue, BYTE* showBox) {
  LogEntry entry;
  while (Front(&g_csLog, queue, &entry)) {
    if (entry.handOver) {
      PopFront(&g_csLog, queue);
      AnswerHandOver(*entry.handOver);
      continue;
    }
    if (g_RecordLogStream == INVALID_HANDLE_VALUE && !OpenRecordLog(showBox)) {
      PopFront(&g_csLog, queue);  // the file cannot be had: the line is lost
      break;
    }
    RecordWrite result = AppendRecord(g_RecordLogStream, entry.line);
    PopFront(&g_csLog, queue);
    if (result == RecordWrite::kWritten) continue;
    ReportError("File Seek/Write Error...");
    // No record goes after a piece of one: the rest waits for the next
    // batch, whose open blanks the piece first.
    if (result == RecordWrite::kFileTorn) break;
  }
  CloseRecordLog();
}

// The day a queued line belongs to: the one its time stamp names.
error_log::DayMonth DayOfLine(std::string_view line) {
  error_log::DayMonth d;
  if (error_log::ReadDayMonth(line, &d)) return d;
  SYSTEMTIME today;
  GetLocalTime(&today);
  return error_log::DayMonth{today.wDay, today.wMonth};
}

// One pass over the error queue; each line goes into the file of its own day.
void WriteErrorBatch(LogQueue* queue, BYTE* showBox) {
  LogEntry entry;
  error_log::DayMonth openDay;
  while (Front(&g_csErrorLog, queue, &entry)) {
    error_log::DayMonth day = DayOfLine(entry.line);
    if (g_ErrorLogStream == INVALID_HANDLE_VALUE || !(day == openDay)) {
      if (!OpenErrorLog(showBox, entry.line)) {
        PopFront(&g_csErrorLog, queue);
        break;
      }
      openDay = day;
    }
    if (!AppendErrorLine(entry.line)) {
      // The error log cannot report on itself; the debug output still can.
      OutputDebugStringA(("Error log write failed: " + entry.line + "\n").c_str());
    }
    PopFront(&g_csErrorLog, queue);
  }
  CloseErrorLog();
}

}  // namespace

void CloseRecordLog() { Close(&g_RecordLogStream); }
void CloseErrorLog() { Close(&g_ErrorLogStream); }

bool OpenRecordLog(BYTE* showBox) {
  std::string dir = g_LogDir.Get();
  std::string path = g_LogPath.Get();
  OutputDebugStringA("OpenFile\n");
  OutputDebugStringA(("Log File: " + path + "\n").c_str());
  if (dir.empty() || (!FolderExists(dir) && !win::CreateDirectoryTree(dir))) {
    MessageBoxA(nullptr, "Failed to create directory for log file", kLogCaption, MB_OK);
    return false;
  }
  CloseRecordLog();
  g_RecordLogStream = OpenOrCreate(path, 0);
  bool ok = g_RecordLogStream != INVALID_HANDLE_VALUE;
  if (ok && !SealTornRecord(g_RecordLogStream)) {
    CloseRecordLog();
    ok = false;
  }
  if (!ok && *showBox) {
    MessageBoxA(nullptr,
                "Log File failed to open !!! \nPlease checked is there any program that have "
                "locked the file for being access.\nLogging will not proceed and log data will be "
                "deleted until you end the locking...",
                kLogCaption, MB_OK);
  }
  *showBox = ok ? 1 : 0;
  return ok;
}

bool SyncRecordLogFile(DWORD* error) {
  *error = ERROR_SUCCESS;
  HANDLE stream = g_RecordLogStream;
  const bool own = stream == INVALID_HANDLE_VALUE;
  if (own) {
    std::string path = g_LogPath.Get();
    if (path.empty()) return true;  // no record was ever written
    stream = CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE) {
      DWORD e = GetLastError();
      if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
      *error = e;
      return false;
    }
  }
  bool ok = FlushFileBuffers(stream);
  if (!ok) *error = GetLastError();
  if (own) CloseHandle(stream);
  return ok;
}

bool RemoveRecordLog(DWORD* error) {
  std::string path = g_LogPath.Get();
  if (path.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (DeleteFileA(path.c_str())) {
    *error = ERROR_SUCCESS;
    return true;
  }
  *error = GetLastError();
  return false;
}

bool OpenErrorLog(BYTE* showBox, std::string_view line) {
  std::string dir = g_LogDir.Get();
  if (dir.empty() || (!FolderExists(dir) && !win::CreateDirectoryTree(dir))) {
    MessageBoxA(nullptr, "Failed to create directory for Error log file", kErrorLogCaption, MB_OK);
    return false;
  }
  const error_log::DayMonth day = DayOfLine(line);
  std::string path = dir + error_log::FileName(day);
  g_ErrorLogPath.Set(path);

  CloseErrorLog();
  g_ErrorLogStream = OpenOrCreate(path, FILE_SHARE_READ);
  if (g_ErrorLogStream == INVALID_HANDLE_VALUE) {
    if (*showBox) {
      MessageBoxA(nullptr,
                  "Error Log File failed to open !!! \n\nPlease checked is there any program that "
                  "have locked the file for being access.\n\nLogging will not proceed and log "
                  "data will be deleted until you end the locking...",
                  kErrorLogCaption, MB_OK);
      *showBox = 0;
    }
    return false;
  }
  char head[error_log::kHeadRead];
  DWORD read = 0;
  if (!ReadFile(g_ErrorLogStream, head, sizeof head, &read, nullptr)) read = 0;
  if (error_log::HeadIsOfDay(std::string_view(head, read), day)) {
    *showBox = 1;
    return true;
  }
  // A file of an earlier month (or an empty one): start it again.
  CloseErrorLog();
  g_ErrorLogStream = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_ErrorLogStream == INVALID_HANDLE_VALUE) {
    if (*showBox) {
      MessageBoxA(nullptr, "Error Log File failed to create !!!", kErrorLogCaption, MB_OK);
      *showBox = 0;
    }
    return false;
  }
  *showBox = 1;
  return true;
}

bool AppendErrorLine(std::string_view line) {
  std::string text(line);
  text += error_log::kLineEnd;
  return WriteAtEnd(g_ErrorLogStream, text.data(), static_cast<DWORD>(text.size()));
}

DWORD LogMsgThread(LPVOID parameter) {
  auto* block = static_cast<_ThreadParamStruct*>(parameter);
  BYTE showBox = 1;
  for (;;) {
    Sleep(kLogWriterTick);
    // Read before the pass: every line queued before the stop is in this pass.
    bool stopping = block->stop->load(std::memory_order_acquire) != 0;
    if (!g_LogDir.Empty()) WriteRecordBatch(block->queue, &showBox);
    if (stopping) break;
  }
  block->finished->store(1, std::memory_order_release);
  return 0;
}

DWORD LogErrMsgThread(LPVOID parameter) {
  auto* block = static_cast<_ThreadParamStruct*>(parameter);
  BYTE showBox = 1;
  for (;;) {
    Sleep(kLogWriterTick);
    bool stopping = block->stop->load(std::memory_order_acquire) != 0;
    if (!g_LogDir.Empty()) WriteErrorBatch(block->queue, &showBox);
    if (stopping) break;
  }
  g_ErrorLogPath.Clear();
  block->finished->store(1, std::memory_order_release);
  return 0;
}
