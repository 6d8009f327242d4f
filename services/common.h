// TCommon: the log service of the connected add-in. It queues lines for the
// record log and the error log (cheap: a format and an append under a short
// lock) and owns the two writer threads that move them into files. It also
// converts between wide text and UTF-8, releases COM interfaces and BSTRs with
// logging, waits for worker threads, and holds the add-in pointer.
//
// One instance, g_Common, exists while the add-in is connected. Log and
// LogError may be called from any thread; the queues are guarded by g_csLog
// and g_csErrorLog, which must be initialised (InitLogLocks) before g_Common
// is created and freed after it is deleted.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <string>

#include "platform/com/com.h"
#include "platform/win/clock.h"
#include "platform/win/sync.h"
#include "platform/win/types.h"
#include "services/log_hand_over.h"

class TOLQuorVaneImpl;  // the add-in object

// A queued line, or a hand-over to the record writer (then the line is empty).
struct LogEntry {
  std::string line;
  std::shared_ptr<LogHandOver> handOver;
};
using LogQueue = std::deque<LogEntry>;

// The one argument of a writer thread.
struct _ThreadParamStruct {
  std::atomic<BYTE>* stop;      // set to 1 to make the writer end
  LogQueue* queue;              // the queue the writer empties
  std::atomic<BYTE>* finished;  // set to 1 by the writer as its last act
};

extern CRITICAL_SECTION g_csLog;       // guards the record queue
extern CRITICAL_SECTION g_csErrorLog;  // guards the error queue
void InitLogLocks();
void FreeLogLocks();

// Real time a flush of the record log waits by default: it holds up the
// interface thread.
inline constexpr DWORD kRecordFlushWaitMs = 2000;

class TCommon {
 public:
  // Creates both queues and starts both writer threads.
  TCommon();
  // Stops both writers once they have written every line queued so far, then
  // waits for their threads.
  ~TCommon();
  TCommon(const TCommon&) = delete;
  TCommon& operator=(const TCommon&) = delete;

  // Queue time stamp + TAB + text; a null text queues the stamp and the TAB.
  void Log(const char* text);
  void Log(const std::string& text) { Log(text.c_str()); }
  void LogError(const char* text);
  void LogError(const std::string& text) { LogError(text.c_str()); }

  // "DD/MM/YY HH:MM:SS.mmm" of one reading of the local clock.
  std::string TimeStamp();
  static std::string FormatTimeStamp(const SYSTEMTIME& time);
  // "DB Not Open!!" for KZ_NO_BASE, "Exception!!" for any other code.
  void LogEngineError(int code);

  // Frees *out (with free) and replaces it with a new malloc'ed UTF-8 text;
  // null input gives an empty text. The caller owns the result.
  void ConvertWCharPtr2CharPtr(const WCHAR* wide, char** out);
  // The same from UTF-8 (terminator included) to wide text.
  void ConvertCharPtr2WCharPtr(const char* utf8, WCHAR** out);

  // Releases *object and clears it, whatever happens; a failure code from
  // Release or an exception is logged. Returns 0.
  template <class I>
  int ObjRelease(I** object) {
    if (!object) return 0;
    IUnknown* unknown = *object;
    *object = nullptr;
    ReleaseUnknown(unknown);
    return 0;
  }
  // Frees *text and clears it. Returns 0.
  int FreeBSTR(BSTR* text);
  // Hooks around every fetch and release; they do nothing.
  int Trace(const void* object) {
    (void)object;
    return 1;
  }
  void TraceRelease(const void* object) { (void)object; }

  // Waits about ten seconds for the thread to end. When it ends, closes and
  // clears *thread; otherwise logs "Can't exit thread - <name> ...!!!" and
  // leaves the handle open. A handle that names no thread is logged the same
  // way, then closed and cleared.
  void WaitThreadExit(HANDLE* thread, const char* name);

  void SetAddin(TOLQuorVaneImpl* addin) { addin_.store(addin, std::memory_order_release); }
  TOLQuorVaneImpl* GetAddin() const { return addin_.load(std::memory_order_acquire); }

  // Waits until the record writer has handled (written, or lost and reported)
  // every line queued before the call. True at once when no record writer
  // runs; false, with an error-log line, when the writer does not get there
  // within `milliseconds` of real time (by default as long as the interface
  // thread may be held up), and false at once while the Log folder is unknown.
  bool FlushRecordLog(DWORD milliseconds = kRecordFlushWaitMs);
  // FlushRecordLog, and then the record log is on disk: the writer flushes the
  // file's buffers before it answers (without a running writer, at once here).
  // False with GetLastError's code: WAIT_TIMEOUT when the writer did not get
  // there in time, ERROR_PATH_NOT_FOUND while the Log folder is unknown, else
  // the failed flush's own (also in the error log).
  bool SyncRecordLog(DWORD milliseconds);
  // Has the record writer remove the record log once every line queued before
  // the call is handled, so the lines queued after it start a new file. True
  // when it was removed; false with GetLastError's code otherwise
  // (ERROR_FILE_NOT_FOUND when there was none, WAIT_TIMEOUT with an error-log
  // line when the writer did not get there within ten seconds). Without a
  // running record writer the file is deleted at once.
  bool RestartRecordLog();

  // The live instance (set while its writers run), through which the writers
  // report their own failures; null when there is none.
  static TCommon* Active();

  // For tests and teardown checks: lines still waiting in each queue.
  std::size_t PendingRecordLines();
  std::size_t PendingErrorLines();

 private:
  void StartLogThreads();
  void StopLogThreads();
  void Queue(CRITICAL_SECTION* lock, LogQueue* queue, const char* text);
  // Queues a hand-over for the record writer and waits for its answer; false
  // when no answer came in time (logged with the hand-over's name).
  bool HandOver(LogHandOver::Kind kind, DWORD milliseconds, bool* ok, DWORD* error);
  bool WriterRuns();
  void ReleaseUnknown(IUnknown* unknown);

  LogQueue* recordQueue_ = nullptr;
  LogQueue* errorQueue_ = nullptr;
  std::atomic<BYTE> stop_{0};
  // The error writer stops only after the record writer, which may still
  // report a failed write in its last pass.
  std::atomic<BYTE> errorStop_{0};
  std::atomic<BYTE> recordFinished_{0};
  std::atomic<BYTE> errorFinished_{0};
  _ThreadParamStruct* recordBlock_ = nullptr;
  _ThreadParamStruct* errorBlock_ = nullptr;
  HANDLE recordThread_ = nullptr;
  DWORD recordThreadId_ = 0;
  HANDLE errorThread_ = nullptr;
  DWORD errorThreadId_ = 0;
  std::atomic<TOLQuorVaneImpl*> addin_{nullptr};
};

extern TCommon* g_Common;

// Restarts the record log g_LogPath: through the live instance's record
// writer (TCommon::RestartRecordLog) while one runs, else by deleting the file.
// True when a record log was removed; false with GetLastError's code
// otherwise (ERROR_FILE_NOT_FOUND when there was none).
bool DeleteLogFile();
// TCommon::FlushRecordLog of the live instance; true when there is none.
bool FlushRecordLog(DWORD milliseconds = kRecordFlushWaitMs);
// TCommon::SyncRecordLog of the live instance; without one, the record log is
// flushed to disk at once.
bool SyncRecordLog(DWORD milliseconds);
