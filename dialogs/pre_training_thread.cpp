#include "dialogs/pre_training_thread.h"

#include <climits>
#include <cstdio>
#include <utility>

#include "dialogs/dialog_support.h"
#include "mail/connection_state.h"
#include "mail/hr_check.h"
#include "mail/ol_ext_func.h"
#include "platform/win/debug.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "services/reg_func.h"
#include "training/sample_spam.h"

namespace {

template <class I>
void Release(I** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

void Free(BSTR* text) {
  if (*text) SysFreeString(*text);
  *text = nullptr;
}

std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Adds without overflowing: a count past the largest integer stays there.
void Add(std::int32_t* count, long long n) {
  long long sum = static_cast<long long>(*count) + (n > 0 ? n : 0);
  *count = static_cast<std::int32_t>(sum > INT_MAX ? INT_MAX : sum);
}

}  // namespace

PreTrainingCount::PreTrainingCount() {
  params.countDone = &countDone;
  params.prevSampleSpamUsed = &prevSampleSpamUsed;
  params.prevSpamUsed = &prevSpamUsed;
  params.prevNonSpamUsed = &prevNonSpamUsed;
  params.sampleSpamAvail = &sampleSpamAvail;
  params.spamAvail = &spamAvail;
  params.nonSpamAvail = &nonSpamAvail;
}

PreTrainingCount::~PreTrainingCount() { ReleaseInputs(); }

void PreTrainingCount::ReleaseInputs() {
  standardFolders.reset();
  Release(&spamFolder);
  Release(&storeRoot);
  Release(&nameSpace);
}

void PreTrainingCount::TakeInputs() {
  if (g_RegFunc) {
    sampleSpamUsedText = g_RegFunc->GetSampleSpamUsed();
    g_RegFunc->GetItemsUsed(&spamItemsUsedText, &nonSpamItemsUsedText);
  }
  for (auto [from, to] : {std::pair<IDispatch*, IDispatch**>{g_NameSpace, reinterpret_cast<IDispatch**>(&nameSpace)},
                          {g_StoreRoot, reinterpret_cast<IDispatch**>(&storeRoot)},
                          {g_SpamFolder, reinterpret_cast<IDispatch**>(&spamFolder)}}) {
    if (from) from->AddRef();
    *to = from;
  }
  if (g_NameSpace) {
    try {
      standardFolders = std::make_unique<TOLExtFunc>();
    } catch (...) {
      dialogs::LogError("Pretraining - standard folders not read...");
    }
  }
}

void GetSampleSpamCount(std::int32_t* count) {
  *count = 0;
  SampleSpamFile file;
  if (!file.Open(g_SampleSpamPath.Get())) {
    dialogs::LogError("Cannot open Sample Spam file.");
    return;
  }
  if (auto n = file.ReadDecimal()) *count = *n;
  file.Close();
}

void AddItemCnt(MAPIFolder* folder, std::int32_t* count) {
  _Items* items = nullptr;
  _Folders* folders = nullptr;
  MAPIFolder* sub = nullptr;
  BSTR name = nullptr;
  try {
    folder->get_Items(&items);
    if (items) {
      LONG n = 0;
      HRCHECK(folder->get_Name(&name));
      HRCHECK(items->get_Count(&n));
      dialogs::Trace("From AddItemCnt: ");
      std::u16string line = u"Items in " + Text(name) + u": " + win::Utf8ToUtf16(std::to_string(n)) + u"\n";
      OutputDebugStringW(line.c_str());
      dialogs::Trace("\n");
      n = 0;
      HRCHECK(items->get_Count(&n));
      Add(count, n);
    }
    folder->get_Folders(&folders);
    if (folders) {
      folders->GetFirst(&sub);
      while (sub) {
        AddItemCnt(sub, count);
        Release(&sub);
        folders->GetNext(&sub);
      }
    }
  } catch (...) {
    dialogs::LogError("ProcessFolder - Exception Error Raised...");
  }
  Release(&sub);
  Release(&folders);
  Release(&items);
  Free(&name);
}

void GetSpamNonSpamItemCnt(const PreTrainingCount& in, std::int32_t* spamCount, std::int32_t* nonSpamCount) {
  dialogs::Trace("\n\n\n");
  dialogs::Trace("GetSpamNonSpamItemCnt\n");
  *spamCount = 0;
  *nonSpamCount = 0;
  BSTR spamId = nullptr, rootId = nullptr, name = nullptr, id = nullptr;
  _Folders* top = nullptr;
  _Folders* subs = nullptr;
  MAPIFolder* store = nullptr;
  MAPIFolder* sub = nullptr;
  try {
    if (in.spamFolder) in.spamFolder->get_EntryID(&spamId);
    if (in.storeRoot) in.storeRoot->get_EntryID(&rootId);
    if (in.nameSpace) in.nameSpace->get_Folders(&top);
    if (top) top->GetFirst(&store);
    while (store) {
      bool named = SUCCEEDED(HRCHECK(store->get_Name(&name))) && name;
      if (named) {
        dialogs::Trace("Root folder name: ");
        OutputDebugStringW(name);
        dialogs::Trace("\n");
        store->get_EntryID(&id);
      }
      bool isDefault = named && id && rootId && Text(id) == Text(rootId);
      Free(&name);
      Free(&id);
      if (isDefault) {
        store->get_Folders(&subs);
        if (subs) subs->GetFirst(&sub);
        while (sub) {
          sub->get_EntryID(&id);
          bool standard = id && in.standardFolders && in.standardFolders->IsDefaultFolder(id);
          if (!standard && spamId && id) {
            if (Text(id) == Text(spamId)) {
              dialogs::Trace("From spam folder\n");
              AddItemCnt(sub, spamCount);
            } else {
              AddItemCnt(sub, nonSpamCount);
            }
          }
          Free(&id);
          Release(&sub);
          subs->GetNext(&sub);
        }
        break;
      }
      Release(&store);
      top->GetNext(&store);
    }
  } catch (...) {
    dialogs::LogError("Get Spam/NonSpam Item Count - Exception Error Raised...");
  }
  Free(&spamId);
  Free(&rootId);
  Free(&name);
  Free(&id);
  Release(&sub);
  Release(&subs);
  Release(&store);
  Release(&top);
}

DWORD PreTrainingThreadProc(LPVOID parameter) {
  std::unique_ptr<PreTrainingThreadArg> arg(static_cast<PreTrainingThreadArg*>(parameter));
  PreTrainingThreadArg block = *arg;  // keeps the block alive until the thread's end
  arg.reset();
  const _PreTrainingThreadParamStruct p = block->params;
  try {
    *p.prevSampleSpamUsed = dialogs::NotNegative(dialogs::LeadingNumber(block->sampleSpamUsedText));
    *p.prevSpamUsed = dialogs::NotNegative(dialogs::LeadingNumber(block->spamItemsUsedText));
    *p.prevNonSpamUsed = dialogs::NotNegative(dialogs::LeadingNumber(block->nonSpamItemsUsedText));
    GetSampleSpamCount(p.sampleSpamAvail);
    *p.sampleSpamAvail = dialogs::NotNegative(*p.sampleSpamAvail);
    GetSpamNonSpamItemCnt(*block, p.spamAvail, p.nonSpamAvail);
  } catch (...) {
    dialogs::LogError("Pretraining - Load Setting - Exception Error Raised...");
    for (std::int32_t* c : {p.prevSampleSpamUsed, p.prevSpamUsed, p.prevNonSpamUsed, p.sampleSpamAvail, p.spamAvail,
                            p.nonSpamAvail})
      *c = 0;
  }
  block->ReleaseInputs();
  p.countDone->store(1, std::memory_order_release);
  return 0;
}
