#include "services/log_writer.h"

#include <cstdio>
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

void ReportError(const char* text) {
  if (TCommon* c = TCommon::Active()) c->LogError(text);
}

bool Empty(CRITICAL_SECTION* lock, LogQueue* queue) {
  EnterCriticalSection(lock);
  bool empty = queue->empty();
  LeaveCriticalSection(lock);
  return empty;
}

std::string Front(CRITICAL_SECTION* lock, LogQueue* queue) {
  EnterCriticalSection(lock);
  std::string line = queue->empty() ? std::string() : queue->front();
  LeaveCriticalSection(lock);
  return line;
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

// A record log left with a partial record (a write cut short) is padded to the
// next record boundary, so the records after it stay at their offsets.
bool AlignToRecord(HANDLE stream) {
  DWORD high = 0;
  DWORD size = GetFileSize(stream, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return false;
  unsigned long long total = (static_cast<unsigned long long>(high) << 32) | size;
  std::size_t rest = static_cast<std::size_t>(total % record_log::kRecordSize);
  if (rest == 0) return true;
  std::string pad(record_log::kRecordSize - rest, '\0');
  return WriteAtEnd(stream, pad.data(), static_cast<DWORD>(pad.size()));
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
  if (ok && !AlignToRecord(g_RecordLogStream)) {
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

bool OpenErrorLog(BYTE* showBox) {
  std::string dir = g_LogDir.Get();
  if (dir.empty() || (!FolderExists(dir) && !win::CreateDirectoryTree(dir))) {
    MessageBoxA(nullptr, "Failed to create directory for Error log file", kErrorLogCaption, MB_OK);
    return false;
  }
  SYSTEMTIME today;
  GetLocalTime(&today);
  char name[16];
  std::snprintf(name, sizeof name, error_log::kNameFormat, static_cast<int>(today.wDay));
  std::string path = dir + name;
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
  char dayMonth[16];
  std::snprintf(dayMonth, sizeof dayMonth, "%02u/%02u", unsigned{today.wDay},
                unsigned{today.wMonth});
  if (read >= error_log::kDayMonthLength &&
      std::string(head, error_log::kDayMonthLength) == dayMonth) {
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

DWORD LogMsgThread(LPVOID parameter) {
  auto* block = static_cast<_ThreadParamStruct*>(parameter);
  BYTE showBox = 1;
  for (;;) {
    Sleep(kLogWriterTick);
    // Read before the pass: every line queued before the stop is in this pass.
    bool stopping = block->stop->load(std::memory_order_acquire) != 0;
    if (!Empty(&g_csLog, block->queue) && !g_LogDir.Empty()) {
      if (!OpenRecordLog(&showBox)) {
        PopFront(&g_csLog, block->queue);  // the file cannot be had: the line is lost
      } else {
        while (!Empty(&g_csLog, block->queue)) {
          std::string line = record_log::FitRecordLine(Front(&g_csLog, block->queue));
          char record[record_log::kRecordSize];
          record_log::LayRecord(line, record);
          // Records hold senders and subjects: only the event is traced, never the text.
          OutputDebugStringA("Write to log file\n");
          if (!WriteAtEnd(g_RecordLogStream, record, sizeof record)) {
            ReportError("File Seek/Write Error...");
          }
          PopFront(&g_csLog, block->queue);
        }
      }
      CloseRecordLog();
    }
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
    if (!Empty(&g_csErrorLog, block->queue) && !g_LogDir.Empty()) {
      if (!OpenErrorLog(&showBox)) {
        PopFront(&g_csErrorLog, block->queue);
      } else {
        while (!Empty(&g_csErrorLog, block->queue)) {
          std::string line = Front(&g_csErrorLog, block->queue) + error_log::kLineEnd;
          if (!WriteAtEnd(g_ErrorLogStream, line.data(), static_cast<DWORD>(line.size()))) {
            // The error log cannot report on itself; the debug output still can.
            OutputDebugStringA(("Error log write failed: " + line).c_str());
          }
          PopFront(&g_csErrorLog, block->queue);
        }
      }
      CloseErrorLog();
    }
    if (stopping) break;
  }
  g_ErrorLogPath.Clear();
  block->finished->store(1, std::memory_order_release);
  return 0;
}
