// The commands of the menu and the toolbar, and the spam folder.
#include <atomic>
#include <cstdio>

#include "addin/addin_windows.h"
#include "addin/com_text.h"
#include "addin/ol_quorvane_impl.h"
#include "addin/standard_folders.h"
#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "platform/win/debug.h"
#include "platform/win/help.h"
#include "platform/win/message_box.h"
#include "services/common.h"
#include "services/reg_func.h"
#include "training/sample_spam.h"
#include "training/training_routine.h"
#include "training/training_status.h"

namespace {

using com::ComPtr;

constexpr LONG kTrimLimit = 1000;
// What both Help items ask the help viewer for.
constexpr UINT kHelpCommand = 15;
constexpr ULONG_PTR kHelpData = static_cast<ULONG_PTR>(-3);
constexpr char kSampleSpamFileName[] = "calllogText.hlq";

win::WideString SpamFolderName() {
  std::string name = g_RegFunc ? g_RegFunc->GetSpamFolderName() : std::string();
  return win::Utf8ToUtf16(name);
}

// The folder directly under the store root whose Name is exactly name.
ComPtr<MAPIFolder> FindTopFolder(const win::WideString& name, ComPtr<_Folders>* folders) {
  if (!g_StoreRoot) return nullptr;
  g_StoreRoot->get_Folders(folders->Put());
  if (!*folders) return nullptr;
  ComPtr<MAPIFolder> folder;
  (*folders)->GetFirst(folder.Put());
  while (folder) {
    BSTR text = nullptr;
    HRCHECK(folder->get_Name(&text));
    if (addin::TakeWide(text) == name) return folder;
    (*folders)->GetNext(folder.Put());
  }
  return nullptr;
}

std::atomic<LPTHREAD_START_ROUTINE> g_trainingRoutine{nullptr};

void ShowRefusal(const std::u16string& text) {
  MessageBoxW(nullptr, text.c_str(), u"Quorvane", MB_OK);
}

}  // namespace

void TOLQuorVaneImpl::FindSpamFolder() {
  try {
    if (g_SpamFolder) {
      g_SpamFolder->Release();
      g_SpamFolder = nullptr;
    }
    const win::WideString name = SpamFolderName();
    if (RefuseStandardFolder(name)) return;
    ComPtr<_Folders> folders;
    ComPtr<MAPIFolder> found = FindTopFolder(name, &folders);
    if (!found && folders) {
      BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
      folders->Add(text, com::VariantMissing(), found.Put());
      SysFreeString(text);
    }
    g_SpamFolder = found.Detach();
  } catch (...) {
  }
}

bool TOLQuorVaneImpl::RefuseStandardFolder(const std::u16string& name) {
  if (!addin::IsStandardFolderName(name)) return false;
  // Once per name and connection: the spam-side test asks again and again.
  if (name != m_RefusedSpamFolderName) {
    m_RefusedSpamFolderName = name;
    mail::LogError("FindSpamFolder - \"" + win::Utf16ToUtf8(name) +
                   "\" is a standard folder and cannot be the spam folder...");
  }
  return true;
}

void TOLQuorVaneImpl::TrimSpamFolder() {
  try {
    // Trimming one of the client's own folders would throw away the user's mail.
    const win::WideString name = SpamFolderName();
    if (addin::IsStandardFolderName(name)) return;
    ComPtr<_Folders> folders;
    ComPtr<MAPIFolder> folder = FindTopFolder(name, &folders);
    if (!folder) return;
    ComPtr<_Items> items;
    folder->get_Items(items.Put());
    if (!items) return;
    LONG count = 0;
    HRCHECK(items->get_Count(&count));
    char line[64];
    std::snprintf(line, sizeof line, "Num of Items: %d\n", static_cast<int>(count));
    OutputDebugStringA(line);
    if (count < kTrimLimit) return;
    // Newest first, so that what goes is the oldest mail.
    BSTR received = SysAllocString(u"[Received]");
    items->Sort(received, com::VariantBool(true));
    SysFreeString(received);
    const LONG keep = count / 2 + 1;
    for (LONG index = count; index > keep; --index) items->Remove(index);
  } catch (...) {
  }
}

void TOLQuorVaneImpl::SetSampleSpamPath() {
  g_SampleSpamPath.Clear();
  if (!g_RegFunc) return;
  g_SampleSpamPath.Set(g_RegFunc->ProgramPath() + "\\" + kSampleSpamFileName);
}

int TOLQuorVaneImpl::BeginTraining() {
  if (g_TrainingStatus && g_TrainingStatus->graphOpen.load() != 0) {
    ShowRefusal(m_MsgGraphOpen);
    return 0;
  }
  if (m_TrainingRunning.load() != 0) {
    ShowRefusal(m_MsgTrainingRunning);
    return 0;
  }
  bool deleteAttachments = false;
  if (!m_Windows || !m_Windows->RunPreTraining(&deleteAttachments)) return 0;
  m_DeleteAttachments = deleteAttachments ? 1 : 0;
  if (!StartTrainingThread()) return 0;
  // The running flag was raised before the thread started, so a run that
  // ends at once has already lowered it again.
  m_Windows->ShowTraining();
  return 1;
}

HANDLE TOLQuorVaneImpl::StartTrainingThread() {
  if (!m_TrainingParams) return nullptr;
  if (m_TrainingThread && g_Common) g_Common->WaitThreadExit(&m_TrainingThread, "Training Thread");
  // Raises the flags before the start and lowers them again when it fails.
  LPTHREAD_START_ROUTINE routine = g_trainingRoutine.load();
  HANDLE thread = LaunchTrainingRun(m_TrainingParams.get(), &m_TrainingThreadId,
                                    routine ? routine : &RtnTraining);
  if (!thread) {
    MessageBoxA(nullptr, "Unable to create thread...!!!!", "TrainingThread", MB_OK);
    return nullptr;
  }
  m_TrainingThread = thread;
  WatchTrainingEnd();
  return thread;
}

void TOLQuorVaneImpl::SetTrainingRoutine(LPTHREAD_START_ROUTINE routine) {
  g_trainingRoutine = routine;
}

int TOLQuorVaneImpl::TrainingRequest() {
  if (!EventsLive()) return 0;
  return BeginTraining();
}

void TOLQuorVaneImpl::OnTrainingClick() {
  if (!EventsLive()) return;
  BeginTraining();
}

void TOLQuorVaneImpl::OnOptionClick() {
  if (!EventsLive() || !m_Windows) return;
  if (m_Windows->ShowOption() == 1) {
    FindSpamFolder();
    SetSampleSpamPath();
  }
}

void TOLQuorVaneImpl::OnHelpClick() {
  if (!EventsLive()) return;
  // By its full path: the working folder is whatever the mail client's is.
  WinHelpA(nullptr, g_HelpPath.c_str(), kHelpCommand, kHelpData);
}

void TOLQuorVaneImpl::OnQuorvaneHelpClick() { OnHelpClick(); }

void TOLQuorVaneImpl::OnAboutClick() {
  if (!EventsLive() || !m_Windows) return;
  char version[64] = {};
  if (g_RegFunc) g_RegFunc->GetVersion(version, sizeof version);
  m_Windows->ShowAbout(version);
}

void TOLQuorVaneImpl::OnStatisticClick() {
  if (!EventsLive() || !m_Windows) return;
  if (m_TrainingRunning.load() != 0) {
    ShowRefusal(m_MsgTrainingRunning);
    return;
  }
  m_Windows->ShowGraph();
}

void TOLQuorVaneImpl::OnPerformanceClick() { OnStatisticClick(); }

void TOLQuorVaneImpl::OnReadMeClick() {
  if (!EventsLive() || !m_Windows) return;
  m_Windows->ShowReadme();
}
