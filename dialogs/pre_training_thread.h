// The "PreTraining Thread": counts, off the user-interface thread, what the
// pre-training window shows: the previous run's three counts (from the
// settings texts), the sample-spam texts, and the items of the spam folder
// tree and of the non-spam folders of the default store.
//
// Each count has a block of its own, shared by the window and the thread, so
// a thread that outlives its window or a newer count only ever writes into its
// own block. The thread holds its own references to the folders it walks and
// its own standard-folder list, taken on the user-interface thread when it is
// started and given back at its end; it writes the done flag last (release).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/outlook/outlook.h"
#include "platform/win/types.h"

class TOLExtFunc;

// The thread's view of the window's counters, in this order.
struct _PreTrainingThreadParamStruct {
  std::atomic<BYTE>* countDone = nullptr;
  std::int32_t* prevSampleSpamUsed = nullptr;
  std::int32_t* prevSpamUsed = nullptr;
  std::int32_t* prevNonSpamUsed = nullptr;
  std::int32_t* sampleSpamAvail = nullptr;
  std::int32_t* spamAvail = nullptr;
  std::int32_t* nonSpamAvail = nullptr;
};

// One count: its results, what the thread reads, and the pointer block.
struct PreTrainingCount {
  PreTrainingCount();
  ~PreTrainingCount();
  PreTrainingCount(const PreTrainingCount&) = delete;
  PreTrainingCount& operator=(const PreTrainingCount&) = delete;

  std::atomic<BYTE> countDone{0};
  std::int32_t prevSampleSpamUsed = 0;
  std::int32_t prevSpamUsed = 0;
  std::int32_t prevNonSpamUsed = 0;
  std::int32_t sampleSpamAvail = 0;
  std::int32_t spamAvail = 0;
  std::int32_t nonSpamAvail = 0;
  _PreTrainingThreadParamStruct params;

  // Taken on the user-interface thread before the thread starts.
  std::string sampleSpamUsedText;
  std::string spamItemsUsedText;
  std::string nonSpamItemsUsedText;
  _NameSpace* nameSpace = nullptr;   // referenced
  MAPIFolder* storeRoot = nullptr;   // referenced
  MAPIFolder* spamFolder = nullptr;  // referenced
  std::unique_ptr<TOLExtFunc> standardFolders;

  // Fills the block from the settings and the connection state (user-interface thread).
  void TakeInputs();
  // Gives back the references TakeInputs took: the thread does at its end,
  // before its done flag, so a spam folder replaced meanwhile is not kept alive
  // for as long as the window keeps the block.
  void ReleaseInputs();
};

// The thread's one argument: a heap copy of the shared block pointer, which the thread frees.
using PreTrainingThreadArg = std::shared_ptr<PreTrainingCount>;

DWORD PreTrainingThreadProc(LPVOID block);

// The steps, for the thread and its tests.
void GetSampleSpamCount(std::int32_t* count);
void GetSpamNonSpamItemCnt(const PreTrainingCount& inputs, std::int32_t* spamCount, std::int32_t* nonSpamCount);
void AddItemCnt(MAPIFolder* folder, std::int32_t* count);
