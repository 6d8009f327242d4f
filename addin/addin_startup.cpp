// Start-up and teardown of the add-in object.
#include <stdexcept>

#include "addin/addin_windows.h"
#include "addin/com_text.h"
#include "addin/disable_notice.h"
#include "addin/ol_quorvane_impl.h"
#include "dialogs/frm_disable_msg.h"
#include "dialogs/frm_retrain.h"
#include "dialogs/training_request.h"
#include "mail/connection_state.h"
#include "mail/error_log.h"
#include "mail/hr_check.h"
#include "mail/mapi_func.h"
#include "mail/ol_ext_func.h"
#include "mail/record_line.h"
#include "mail/sbase_func.h"
#include "platform/com/bstr.h"
#include "platform/win/clock.h"
#include "platform/win/file.h"
#include "platform/win/ui_thread.h"
#include "services/common.h"
#include "services/data_paths.h"
#include "services/ini_file.h"
#include "services/log_paths.h"
#include "services/reg_func.h"
#include "training/new_mail.h"
#include "training/sample_spam.h"
#include "training/training_status.h"

_CommandBarButton* g_BtnSpam = nullptr;
_CommandBarButton* g_BtnNonSpam = nullptr;
std::string g_HelpPath;

namespace {

constexpr char kHelpFileName[] = "Quorvane.hlp";
constexpr char kMainLanguageFile[] = "Main.cfg";

template <class I>
void ReleaseObject(I** object) {
  if (g_Common) {
    g_Common->ObjRelease(object);
  } else if (*object) {
    (*object)->Release();
    *object = nullptr;
  }
}

constexpr int kNoSink = 0;

// A teardown step's control: deleted (Temporary omitted) and released when it
// exists; says whether it did.
template <class Control>
std::function<bool()> DeleteOf(com::ComPtr<Control>* control) {
  return [control] {
    if (!*control) return false;
    (*control)->Delete(com::VariantMissing());
    control->Reset();
    return true;
  };
}

std::function<void()>& ReleaseFault() {
  static std::function<void()> fault;
  return fault;
}

void SetSpamButtonsEnabled(bool on) {
  const VARIANT_BOOL value = on ? VARIANT_TRUE : VARIANT_FALSE;
  if (g_BtnSpam) g_BtnSpam->put_Enabled(value);
  if (g_BtnNonSpam) g_BtnNonSpam->put_Enabled(value);
}

}  // namespace

void TOLQuorVaneImpl::Init() {
  // The services of this connection stand already.
  if (m_InitSucceeded) return;
  m_Explorer.Reset();
  m_DeletedItems.Reset();
  m_CommandBars.Reset();
  m_DeletedItemsItems.Reset();
  m_FacePicture.Reset();
  m_Windows.reset();
  m_InitSucceeded = true;
  m_TrainingFinished = 1;
  m_TrainingRunning = 0;
  m_Disconnecting = false;
  m_TrainingThread = nullptr;
  bool locks = false;
  try {
    InitLogLocks();
    locks = true;
    g_TrainingStatus = new _TrainingStatusStruct;
    g_Common = new TCommon;
    win::SetUiThread();
    // The first session registers the new-mail notification with this callback.
    InstallNewMailPipeline();
    g_SBaseFunc = new TSBaseFunc;
    g_RegFunc = new TRegFunc(g_ProfileName.c_str());
    if (g_RegFunc->DataDirectory().empty()) throw std::runtime_error("no profile name");

    const DataPaths paths = MakeDataPaths(g_RegFunc->DataDirectory(), g_ProfileName);
    // One level each: the data directory itself must exist. A folder that
    // cannot be made is reported by the log writers when they need it.
    CreateDirectoryA(paths.profileDir.c_str(), nullptr);
    CreateDirectoryA(paths.logDir.c_str(), nullptr);
    CreateDirectoryA(paths.dbDir.c_str(), nullptr);
    SetLogPaths(paths.logDir);
    g_DBDir = paths.dbDir;
    g_HelpPath = g_RegFunc->ProgramPath() + "\\" + kHelpFileName;

    m_TrainingParams = std::make_unique<_TrainingThreadParamStruct>();
    m_TrainingParams->m_TrainingRunning = &m_TrainingRunning;
    m_TrainingParams->m_TrainingFinished = &m_TrainingFinished;
    m_TrainingParams->m_DeleteAttachments = &m_DeleteAttachments;

    char programPath[MAX_PATH] = {};
    g_RegFunc->GetProgramPath(programPath, sizeof programPath);
    m_MainCfgPath.clear();
    if (programPath[0] != 0) m_MainCfgPath = std::string(programPath) + "\\Lang\\" + kMainLanguageFile;
    TIniFileW main(LanguageFilePath(programPath, kMainLanguageFile));
    m_MsgGraphOpen = main.ReadString("Misc", "Msg1", "");
    m_MsgTrainingRunning = main.ReadString("Misc", "Msg2", "");
  } catch (...) {
    FreeServices(locks);
  }
  m_Connected = false;
}

void TOLQuorVaneImpl::StartUp() {
  if (!m_InitSucceeded || m_StartUpRan) return;
  m_StartUpRan = true;
  try {
    ConnectOutlook();
    InitEvents();
    if (g_SBaseFunc->OpenDatabase(false)) {
      SetSpamButtonsEnabled(true);
      EnablePerformance(true);
    } else {
      OfferTraining();
    }
  } catch (const std::exception& e) {
    // Outlook is not told; teardown releases what was made.
    mail::LogError(std::string("StartUp - Exception Error Raised... (") + e.what() + ")");
  } catch (...) {
    mail::LogError("StartUp - Exception Error Raised...");
  }
}

void TOLQuorVaneImpl::OfferTraining() {
  int count = 0;
  g_OLExtFunc->GetNonSpamItemCount(count);
  if (count >= 100) {
    TfrmRetrain notice(nullptr);
    notice.ShowModal();
    return;
  }
  ShowDisableNoticeWhenDue();
}

void TOLQuorVaneImpl::ShowDisableNoticeWhenDue() {
  const std::int64_t now = win::CurrentClock().LocalMs();
  std::int64_t stored = 0;
  if (!addin::ParseDisableMsgDate(g_RegFunc->GetDisableMsgDate(), &stored)) {
    // A damaged date counts as none: the quiet week starts today.
    g_RegFunc->SetDisableMsgDate(addin::DisableMsgDateText(now));
    return;
  }
  if (addin::DaysSinceDisableMsgDate(stored, now) <= addin::kDisableMsgQuietDays) return;
  TfrmDisableMsg notice(nullptr);
  notice.ShowModal();
  g_RegFunc->SetDisableMsgDate(addin::DisableMsgDateText(win::CurrentClock().LocalMs()));
}

void TOLQuorVaneImpl::ConnectOutlook() {
  g_Common->SetAddin(this);
  if (!m_Windows) m_Windows = std::make_unique<addin::TAddinWindows>();

  m_Application->ActiveExplorer(m_Explorer.Put());
  if (!m_Explorer) throw std::runtime_error("no explorer");
  com::ComPtr<IDispatch> bars;
  HRCHECK(m_Explorer->get_CommandBars(bars.Put()));
  m_CommandBars = bars.As<_CommandBars>();

  const com::Bstr mapi(u"MAPI");
  HRESULT hr = m_Application->GetNamespace(mapi.Get(), &g_NameSpace);
  if (FAILED(hr) || !g_NameSpace) throw std::runtime_error("no namespace");

  if (FAILED(g_NameSpace->GetDefaultFolder(olFolderInbox, &g_Inbox)) || !g_Inbox) {
    throw std::runtime_error("no inbox");
  }
  BSTR path = nullptr;
  HRCHECK(g_Inbox->get_FolderPath(&path));
  g_InboxPath = RecordFolderPath(addin::TakeUtf8(path));

  com::ComPtr<IDispatch> parent;
  g_Inbox->get_Parent(parent.Put());
  if (parent) parent->QueryInterface(IID_MAPIFolder, reinterpret_cast<void**>(&g_StoreRoot));
  if (!g_StoreRoot) throw std::runtime_error("no store root");

  if (FAILED(g_NameSpace->GetDefaultFolder(olFolderDeletedItems, m_DeletedItems.Put())) ||
      !m_DeletedItems) {
    throw std::runtime_error("no deleted items");
  }
  m_DeletedItems->get_Items(m_DeletedItemsItems.Put());

  m_Windows->CreateAbout();
  CreateToolbarButtons();
  FindSpamFolder();
  SetSampleSpamPath();
  if (g_SpamFolder) {
    BSTR spamPath = nullptr;
    HRCHECK(g_SpamFolder->get_FolderPath(&spamPath));
    g_SpamFolderPath = RecordFolderPath(addin::TakeUtf8(spamPath));
  }
  TrimSpamFolder();
  g_OLExtFunc = new TOLExtFunc;
  m_Windows->CreateOthers();

  // The first settings' way to a run.
  dialogs::SetTrainingRequestHandler([this] { return TrainingRequest(); });
  m_Connected = true;
}

void TOLQuorVaneImpl::EnablePerformance(bool on) {
  if (!win::IsUiThread()) {
    m_WantPerformance = on ? 1 : 0;
    std::weak_ptr<int> life = m_Life;
    win::PostUiTask([this, life] {
      if (!life.expired()) ApplyTrainingControls();
    });
    return;
  }
  if (!m_BtnPerformance || !m_MenuPerformance) return;
  m_BtnPerformance->put_Enabled(on ? VARIANT_TRUE : VARIANT_FALSE);
  m_MenuPerformance->put_Enabled(on ? VARIANT_TRUE : VARIANT_FALSE);
}

void TOLQuorVaneImpl::ApplyTrainingControls() {
  const int performance = m_WantPerformance.exchange(-1);
  if (!m_Connected || m_Disconnecting) return;
  if (performance >= 0) EnablePerformance(performance != 0);
}

void TOLQuorVaneImpl::WatchTrainingEnd() {
  if (!m_TrainingEndTimer) {
    m_TrainingEndTimer = std::make_unique<vcl::TTimer>();
    m_TrainingEndTimer->Interval = kTrainingEndPollMs;
    m_TrainingEndTimer->OnTimer = [this](vcl::TObject*) {
      if (!m_TrainingParams || !TrainingThreadEnded(*m_TrainingParams)) return;
      m_TrainingEndTimer->Enabled = false;
      ApplyTrainingOutcome();
    };
  }
  m_TrainingEndTimer->Enabled = true;
}

void TOLQuorVaneImpl::ApplyTrainingOutcome() {
  if (!m_Connected || m_Disconnecting || !g_TrainingStatus) return;
  switch (g_TrainingStatus->controls.load()) {
    case tcEnable:
      SetSpamButtonsEnabled(true);
      EnablePerformance(true);
      break;
    case tcDisableSpamButtons:
      SetSpamButtonsEnabled(false);
      break;
    default:
      break;
  }
}

void TOLQuorVaneImpl::Explorer_Close() {
  if (!EventsLive()) return;
  try {
    com::ComPtr<_Explorers> explorers;
    LONG count = 0;
    m_Application->get_Explorers(explorers.Put());
    if (explorers) HRCHECK(explorers->get_Count(&count));
    if (count > 1) return;
    com::ComPtr<_Inspectors> inspectors;
    count = 0;
    m_Application->get_Inspectors(inspectors.Put());
    if (inspectors) HRCHECK(inspectors->get_Count(&count));
    if (count > 1) return;
  } catch (...) {
    return;
  }
  Disconnect();
}

void TOLQuorVaneImpl::Disconnect() {
  if (!m_InitSucceeded) return;
  m_Disconnecting = true;
  try {
    // The run ends on its own; nothing it may touch goes before it has.
    while (m_TrainingParams && !TrainingThreadEnded(*m_TrainingParams) && m_TrainingThread &&
           win::WaitServingUi(m_TrainingThread, 2) == WAIT_TIMEOUT) {
    }
    if (m_Connected) UnadviseControls();
  } catch (...) {
    mail::LogError("Failed to close Events ...");
    m_Disconnecting = false;
  }
  ReleaseAll();
}

// The controls' sinks unadvised and the controls deleted, in the teardown
// order; a failed unadvise of a control that exists, or of a sink on no
// control, adds its line to the error log and the teardown goes on.
void TOLQuorVaneImpl::UnadviseControls() {
  struct Step {
    int sink;                             // kNoSink: a control without a sink
    const char* line;                     // logged when the unadvise fails
    std::function<bool()> deleteControl;  // null: the sink's source is no control
  };
  // The toolbar buttons' globals are released first; the steps delete them through these.
  com::ComPtr<_CommandBarButton> spam(g_BtnSpam), nonSpam(g_BtnNonSpam);
  ReleaseObject(&g_BtnSpam);
  ReleaseObject(&g_BtnNonSpam);
  const Step steps[] = {
      {kSinkSpam, "Spam button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&spam)},
      {kSinkNonSpam, "Non Spam button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&nonSpam)},
      {kSinkPerformance,
       "Performance button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_BtnPerformance)},
      {kSinkTraining, "Trainig button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_MenuTraining)},
      {kSinkSettings, "Option button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_MenuSettings)},
      {kSinkHelp, "Help button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_MenuHelp)},
      {kSinkAbout, "About button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_MenuAbout)},
      {kSinkReadme, "About button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_MenuReadme)},
      {kSinkStatistic, "Statistic button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_MenuPerformance)},
      {kSinkQuorvaneHelp,
       "Quorvane Help button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_HelpMenuItem)},
      {kNoSink, nullptr, DeleteOf(&m_MenuPopup)},
      {kSinkDeletedItemAdd,
       "ItemAdd_DeletedItems DispEventUnadvise failed...!!! Outlook - OnDisconnection", nullptr},
      {kSinkCommandBarsUpdate,
       "Context Menu DispEventUnadvise failed...!!! Outlook - OnDisconnection", nullptr},
      {kSinkSpamCtx, "Spam Ctx button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_CtxBtnSpam)},
      {kSinkNonSpamCtx,
       "Non Spam Ctx button DispEventUnadvise failed...!!! Outlook - OnDisconnection",
       DeleteOf(&m_CtxBtnNonSpam)},
      {kSinkBeforeItemPaste,
       "Before Item Paste DispEventUnadvise failed...!!! Outlook - OnDisconnection", nullptr},
      {kSinkExplorerClose,
       "Explorer Close DispEventUnadvise failed...!!! Outlook - OnDisconnection", nullptr},
  };
  for (const Step& step : steps) {
    const bool unadvised = step.sink == kNoSink || Unadvise(step.sink);
    const bool deleted = step.deleteControl && step.deleteControl();
    // A control that is gone has no advise to report.
    if (!unadvised && (deleted || !step.deleteControl)) mail::LogError(step.line);
  }
}

void TOLQuorVaneImpl::SetReleaseFault(std::function<void()> fault) { ReleaseFault() = std::move(fault); }

void TOLQuorVaneImpl::ReleaseAll() {
  if (const std::function<void()>& fault = ReleaseFault()) fault();
  dialogs::SetTrainingRequestHandler(nullptr);
  if (g_Common && m_TrainingThread) g_Common->WaitThreadExit(&m_TrainingThread, "Training Thread");
  m_TrainingEndTimer.reset();

  // The windows first: freeing them stops the counting and graph threads,
  // which read the Outlook objects below.
  if (m_Windows) m_Windows->FreeAll();
  m_Windows.reset();

  // Whatever a connection that failed half way left behind.
  for (int id = 1; id <= kSinkCount; ++id) Unadvise(id);
  ReleaseObject(&g_BtnSpam);
  ReleaseObject(&g_BtnNonSpam);
  for (auto* button : {&m_MenuTraining, &m_MenuPerformance, &m_MenuSettings, &m_MenuHelp,
                       &m_MenuAbout, &m_HelpMenuItem, &m_BtnPerformance, &m_MenuReadme,
                       &m_CtxBtnSpam, &m_CtxBtnNonSpam}) {
    button->Reset();
  }
  m_MenuPopup.Reset();

  ReleaseObject(&g_Inbox);
  ReleaseObject(&g_SpamFolder);
  ReleaseObject(&g_StoreRoot);
  m_DeletedItemsItems.Reset();
  m_DeletedItems.Reset();
  m_CommandBars.Reset();
  m_Explorer.Reset();
  ReleaseObject(&g_NameSpace);
  m_Application.Reset();
  m_FacePicture.Reset();
  g_InboxPath.clear();
  g_SpamFolderPath.clear();

  FreeServices(/*logLocksMade=*/g_Common != nullptr);
  m_Connected = false;
  m_StartUpRan = false;
  m_RefusedSpamFolderName.clear();
}

// What Init made, with the Outlook item object StartUp adds, freed in this one
// order: the status record, the three service objects, the texts; then the log
// service, which stops and waits for its two writers, after everything that
// may log; only then its locks and the log paths.
void TOLQuorVaneImpl::FreeServices(bool logLocksMade) {
  m_TrainingParams.reset();
  delete g_TrainingStatus;
  g_TrainingStatus = nullptr;

  delete g_OLExtFunc;
  g_OLExtFunc = nullptr;
  delete g_SBaseFunc;  // removes the new-mail notification and logs off
  g_SBaseFunc = nullptr;
  delete g_RegFunc;
  g_RegFunc = nullptr;

  g_HelpPath.clear();
  g_DBDir.clear();
  g_SampleSpamPath.Clear();
  g_ProfileName.clear();
  m_MainCfgPath.clear();

  if (g_Common) {
    g_Common->SetAddin(nullptr);
    delete g_Common;
    g_Common = nullptr;
  }
  if (logLocksMade) FreeLogLocks();
  SetLogPaths("");
  m_InitSucceeded = false;
}
