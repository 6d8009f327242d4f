#include "graph/graph_thread.h"

#include <exception>

#include "platform/win/handle.h"
#include "platform/win/thread.h"
#include "platform/win/ui_thread.h"
#include "services/common.h"

namespace {

constexpr char kTaskName[] = "Graph Thread";
// How long a new load waits for an earlier thread without the log service.
constexpr DWORD kWaitMs = 10000;

void LogGraphError(const char* text) {
  if (g_Common) g_Common->LogError(text);
}

}  // namespace

DWORD GraphThreadProc(LPVOID parameter) {
  auto* block = static_cast<_GraphThreadParamStruct*>(parameter);
  try {
    FlushRecordLog();  // the records queued before the load are read too
    ReadGraphNodes(*block->stream, *block->list, block->storeId, block->cancel);
  } catch (const std::exception&) {
    LogGraphError("GraphThreadProc - Exception Error Raised...");
  }
  block->done->store(1, std::memory_order_release);
  return 0;
}

TGraphThread::~TGraphThread() { Stop(); }

bool TGraphThread::Running() const {
  if (!thread_) return false;
  DWORD code = 0;
  return GetExitCodeThread(thread_, &code) && code == STILL_ACTIVE;
}

bool TGraphThread::Wait() {
  if (!thread_) return true;
  cancel_.store(1, std::memory_order_release);
  if (g_Common) {
    g_Common->WaitThreadExit(&thread_, kTaskName);
  } else if (win::WaitServingUi(thread_, kWaitMs) == WAIT_OBJECT_0) {
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return thread_ == nullptr;
}

void TGraphThread::Stop() {
  if (!thread_) return;
  cancel_.store(1, std::memory_order_release);
  // It may be waiting for its "File Error" box, which this thread shows.
  win::WaitServingUi(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
}

bool TGraphThread::Start(RecordLogFile* stream, GraphNodeList* list, const std::string& storeId) {
  if (!Wait()) return false;
  if (!param_) param_ = std::make_unique<_GraphThreadParamStruct>();
  param_->list = list;
  param_->stream = stream;
  param_->storeId = storeId;
  param_->done = &done_;
  param_->cancel = &cancel_;
  done_.store(0, std::memory_order_relaxed);
  cancel_.store(0, std::memory_order_relaxed);
  // Thread creation orders the block before the thread's first read.
  thread_ = CreateThread(nullptr, 0, GraphThreadProc, param_.get(), 0, &threadId_);
  return thread_ != nullptr;
}
