// The graph thread, "Graph Thread": reads the record log into a node list
// away from the user-interface thread. While it runs, the stream, the list and
// the parameter block are the thread's; its creator polls only the done flag,
// which the thread sets last (release) and the poller reads first (acquire).
//
// One load at a time: a new start first waits for the earlier thread, and
// destroying the loader stops a running thread and waits for it, so a thread
// never outlives the list it writes.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "graph/graph_data.h"
#include "platform/win/types.h"

class RecordLogFile;

// The one argument of the graph thread.
struct _GraphThreadParamStruct {
  GraphNodeList* list = nullptr;    // the window's parse list
  RecordLogFile* stream = nullptr;  // the open record log
  std::string storeId;              // the default store's StoreID
  std::atomic<BYTE>* done = nullptr;         // set to 1 as the thread's last act
  const std::atomic<BYTE>* cancel = nullptr;  // 1 asks the reading to stop early
};

// Thread body: ReadGraphNodes with the block's stream, list and StoreID, then
// the done flag. Returns 0.
DWORD GraphThreadProc(LPVOID parameter);

class TGraphThread {
 public:
  TGraphThread() = default;
  // Stops and waits for a running thread.
  ~TGraphThread();
  TGraphThread(const TGraphThread&) = delete;
  TGraphThread& operator=(const TGraphThread&) = delete;

  // Waits for an earlier thread (Wait), then clears the done flag and starts
  // a new thread on the list. False when the earlier thread is still running
  // or no thread could be created; the caller tells which by Running().
  bool Start(RecordLogFile* stream, GraphNodeList* list, const std::string& storeId);
  // True once the thread of the last start has finished (acquire).
  bool Done() const { return done_.load(std::memory_order_acquire) != 0; }
  // True while a started thread has not ended.
  bool Running() const;
  // Asks a running thread to stop early and waits for its end as the log
  // service waits for threads; true when no thread is left running.
  bool Wait();
  // Asks a running thread to stop early and waits for it without a limit:
  // it ends after the record in hand.
  void Stop();

 private:
  std::unique_ptr<_GraphThreadParamStruct> param_;
  std::atomic<BYTE> done_{0};
  std::atomic<BYTE> cancel_{0};
  HANDLE thread_ = nullptr;
  DWORD threadId_ = 0;
};
