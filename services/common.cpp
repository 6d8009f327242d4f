#include "services/common.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <new>
#include <stdexcept>

#include "engine/kz_api.h"
#include "platform/win/clock.h"
#include "platform/win/file.h"
#include "platform/win/format_message.h"
#include "platform/win/handle.h"
#include "platform/win/message_box.h"
#include "platform/win/text.h"
#include "platform/win/thread.h"
#include "platform/win/ui_thread.h"
#include "services/log_paths.h"
#include "services/log_writer.h"

CRITICAL_SECTION g_csLog;
CRITICAL_SECTION g_csErrorLog;
TCommon* g_Common = nullptr;

void InitLogLocks() {
  InitializeCriticalSection(&g_csLog);
  InitializeCriticalSection(&g_csErrorLog);
}

void FreeLogLocks() {
  DeleteCriticalSection(&g_csLog);
  DeleteCriticalSection(&g_csErrorLog);
}

namespace {

constexpr DWORD kWaitStep = 100;  // ms between readings of a thread's exit code
constexpr int kWaitSteps = 101;   // about ten seconds in all
constexpr DWORD kStopStep = 5;    // ms between looks at a writer's finished flag
// Real time the training thread waits for the record writer to restart the log.
constexpr DWORD kRestartWaitMs = 10000;

std::atomic<TCommon*> g_active{nullptr};

}  // namespace

TCommon::TCommon() {
  recordQueue_ = new LogQueue;
  errorQueue_ = new LogQueue;
  g_active.store(this, std::memory_order_release);
  StartLogThreads();
}

TCommon* TCommon::Active() { return g_active.load(std::memory_order_acquire); }

TCommon::~TCommon() {
  StopLogThreads();
  WaitThreadExit(&recordThread_, "Log Thread");
  WaitThreadExit(&errorThread_, "Error Log Thread");
  TCommon* self = this;
  g_active.compare_exchange_strong(self, nullptr);
  delete recordBlock_;
  delete errorBlock_;
  delete recordQueue_;
  delete errorQueue_;
}

void TCommon::StartLogThreads() {
  // The blocks and flags are complete before a thread starts, and thread
  // creation orders them before the thread's first read.
  recordBlock_ = new _ThreadParamStruct{&stop_, recordQueue_, &recordFinished_};
  recordThread_ = CreateThread(nullptr, 0, LogMsgThread, recordBlock_, 0, &recordThreadId_);
  if (!recordThread_) {
    MessageBoxA(nullptr, "Unable to create thread...!!!!", "LogMsgThread", MB_OK);
  }
  errorBlock_ = new _ThreadParamStruct{&errorStop_, errorQueue_, &errorFinished_};
  errorThread_ = CreateThread(nullptr, 0, LogErrMsgThread, errorBlock_, 0, &errorThreadId_);
  if (!errorThread_) {
    MessageBoxA(nullptr, "Unable to create thread...!!!!", "LogErrMsgThread", MB_OK);
  }
}

void TCommon::StopLogThreads() {
  stop_.store(1, std::memory_order_release);
  // A writer that never started would never set its flag.
  if (recordThread_) {
    while (!recordFinished_.load(std::memory_order_acquire)) Sleep(kStopStep);
  }
  errorStop_.store(1, std::memory_order_release);
  if (errorThread_) {
    while (!errorFinished_.load(std::memory_order_acquire)) Sleep(kStopStep);
  }
}

std::string TCommon::TimeStamp() {
  SYSTEMTIME t;
  GetLocalTime(&t);  // one reading for the date, the time and the milliseconds
  return FormatTimeStamp(t);
}

std::string TCommon::FormatTimeStamp(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%02u/%02u/%02u %02u:%02u:%02u.%03u", unsigned{t.wDay},
                unsigned{t.wMonth}, unsigned(t.wYear % 100), unsigned{t.wHour},
                unsigned{t.wMinute}, unsigned{t.wSecond}, unsigned{t.wMilliseconds});
  return text;
}

namespace {

void Push(CRITICAL_SECTION* lock, LogQueue* queue, LogEntry entry) {
  EnterCriticalSection(lock);
  try {
    queue->push_back(std::move(entry));
  } catch (...) {
    LeaveCriticalSection(lock);
    throw;
  }
  LeaveCriticalSection(lock);
}

}  // namespace

void TCommon::Queue(CRITICAL_SECTION* lock, LogQueue* queue, const char* text) {
  std::string line = TimeStamp();
  line += '\t';
  if (text) line += text;
  Push(lock, queue, LogEntry{std::move(line), nullptr});
}

bool TCommon::HandOver(LogHandOver::Kind kind, DWORD milliseconds, bool* ok, DWORD* error) {
  auto handOver = std::make_shared<LogHandOver>(kind);
  Push(&g_csLog, recordQueue_, LogEntry{std::string(), handOver});
  if (handOver->Wait(milliseconds, ok, error)) return true;
  const char* name = kind == LogHandOver::Kind::kFlush  ? "flush"
                     : kind == LogHandOver::Kind::kSync ? "sync"
                                                        : "restart";
  LogError(std::string("Log Thread did not answer - ") + name + " ...!!!");
  return false;
}

bool TCommon::WriterRuns() {
  return recordThread_ && !recordFinished_.load(std::memory_order_acquire);
}

bool TCommon::FlushRecordLog(DWORD milliseconds) {
  if (!WriterRuns()) return true;
  if (g_LogDir.Empty()) return false;  // the lines wait for the folder
  bool ok = false;
  DWORD error = ERROR_SUCCESS;
  return HandOver(LogHandOver::Kind::kFlush, milliseconds, &ok, &error) && ok;
}

bool TCommon::SyncRecordLog(DWORD milliseconds) {
  bool ok = false;
  DWORD error = ERROR_SUCCESS;
  if (!WriterRuns()) {
    ok = SyncRecordLogFile(&error);  // no batch can hold the file
  } else if (g_LogDir.Empty()) {
    error = ERROR_PATH_NOT_FOUND;  // the lines wait for the folder
  } else if (!HandOver(LogHandOver::Kind::kSync, milliseconds, &ok, &error)) {
    error = WAIT_TIMEOUT;
  }
  SetLastError(error);
  return ok;
}

bool TCommon::RestartRecordLog() {
  bool ok = false;
  DWORD error = ERROR_SUCCESS;
  if (!WriterRuns() || g_LogDir.Empty()) {
    ok = RemoveRecordLog(&error);  // no batch can hold the file
  } else if (!HandOver(LogHandOver::Kind::kRestart, kRestartWaitMs, &ok, &error)) {
    error = WAIT_TIMEOUT;
  }
  SetLastError(error);
  return ok;
}

void TCommon::Log(const char* text) { Queue(&g_csLog, recordQueue_, text); }
void TCommon::LogError(const char* text) { Queue(&g_csErrorLog, errorQueue_, text); }

void TCommon::LogEngineError(int code) {
  LogError(code == KZ_NO_BASE ? "DB Not Open!!" : "Exception!!");
}

void TCommon::ConvertWCharPtr2CharPtr(const WCHAR* wide, char** out) {
  if (!out) return;
  std::free(*out);
  *out = nullptr;
  try {
    if (!wide) {
      *out = static_cast<char*>(std::malloc(1));
      if (!*out) throw std::bad_alloc();
      **out = '\0';
      return;
    }
    int length = lstrlenW(wide);
    std::size_t bytes = (static_cast<std::size_t>(length) + 1) * 4;
    *out = static_cast<char*>(std::malloc(bytes));
    if (!*out) throw std::bad_alloc();
    **out = '\0';
    int n = WideCharToMultiByte(CP_UTF8, 0, wide, length + 1, *out, static_cast<int>(bytes),
                                nullptr, nullptr);
    if (n == 0) throw std::runtime_error("conversion");
  } catch (...) {
    LogError("ConvertWCharPtr2CharPtr - Exception Error Raised ...");
    if (!*out) throw;
    **out = '\0';
  }
}

void TCommon::ConvertCharPtr2WCharPtr(const char* utf8, WCHAR** out) {
  if (!out) return;
  std::free(*out);
  *out = nullptr;
  if (!utf8) utf8 = "";
  try {
    std::size_t length = std::strlen(utf8);
    std::size_t bytes = (length + 1) * 4;
    *out = static_cast<WCHAR*>(std::malloc(bytes));
    if (!*out) throw std::bad_alloc();
    **out = 0;
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, static_cast<int>(length) + 1, *out,
                                static_cast<int>(bytes / sizeof(WCHAR)));
    if (n == 0) throw std::runtime_error("conversion");
  } catch (...) {
    LogError("ConvertCharPtr2WCharPtr - Conversion Error Raised ...");
    if (!*out) throw;
    **out = 0;
  }
}

void TCommon::ReleaseUnknown(IUnknown* unknown) {
  if (!unknown) return;
  TraceRelease(unknown);
  try {
    ULONG result = unknown->Release();
    if (result & 0x80000000u) {
      std::string text = win::SystemMessageText(result);
      LogError("ObjRlease ->" + text);
    }
  } catch (...) {
    LogError("Error in releasing object");
  }
}

int TCommon::FreeBSTR(BSTR* text) {
  if (!text) return 0;
  BSTR doomed = *text;
  *text = nullptr;
  TraceRelease(doomed);
  try {
    SysFreeString(doomed);
  } catch (...) {
    LogError("Error in releasing BSTR");
  }
  return 0;
}

void TCommon::WaitThreadExit(HANDLE* thread, const char* name) {
  if (!thread || !*thread) return;
  DWORD code = 0;
  for (int step = 0;; ++step) {
    if (!GetExitCodeThread(*thread, &code)) {
      // Not a thread handle (any more): nothing to wait for, but the handle
      // is still the caller's to give back.
      LogError(std::string("Can't exit thread - ") + (name ? name : "") + " ...!!!");
      CloseHandle(*thread);
      *thread = nullptr;
      return;
    }
    if (code != STILL_ACTIVE) break;
    if (step == kWaitSteps) {
      char line[256];
      std::snprintf(line, sizeof line, "Can't exit thread - %s ...!!!", name ? name : "");
      LogError(line);
      return;
    }
    win::SleepServingUi(kWaitStep);  // the thread may be waiting for a box of ours
  }
  CloseHandle(*thread);
  *thread = nullptr;
}

std::size_t TCommon::PendingRecordLines() {
  EnterCriticalSection(&g_csLog);
  std::size_t n = recordQueue_->size();
  LeaveCriticalSection(&g_csLog);
  return n;
}

std::size_t TCommon::PendingErrorLines() {
  EnterCriticalSection(&g_csErrorLog);
  std::size_t n = errorQueue_->size();
  LeaveCriticalSection(&g_csErrorLog);
  return n;
}

bool DeleteLogFile() {
  if (TCommon* common = TCommon::Active()) return common->RestartRecordLog();
  DWORD error = ERROR_SUCCESS;
  bool ok = RemoveRecordLog(&error);
  SetLastError(error);
  return ok;
}

bool FlushRecordLog(DWORD milliseconds) {
  TCommon* common = TCommon::Active();
  return common == nullptr || common->FlushRecordLog(milliseconds);
}

bool SyncRecordLog(DWORD milliseconds) {
  if (TCommon* common = TCommon::Active()) return common->SyncRecordLog(milliseconds);
  DWORD error = ERROR_SUCCESS;
  bool ok = SyncRecordLogFile(&error);
  SetLastError(error);
  return ok;
}
