// The add-in object: the one creatable class of the library. Outlook creates
// it through the class factory (plain or aggregated) and drives it through
// _IDTExtensibility2; every call comes on Outlook's user-interface thread.
//
// Its COM identity answers _IDTExtensibility2, IDispatch (late-bound calls of
// the same five methods, through the type information of the add-in's type
// library) and IConnectionPointContainer, whose one point is
// IOLQuorVaneEvents; nothing is ever fired on it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "addin/addin_windows.h"
#include "platform/com/com.h"
#include "platform/com/connection_point.h"
#include "platform/office/command_bars.h"
#include "platform/office/extensibility.h"
#include "platform/outlook/outlook.h"
#include "platform/vcl/extctrls.h"
#include "platform/win/wide.h"
#include "training/training_thread.h"

// The sixteen event sinks by their numbers: each names the control or the
// event whose handler it calls.
enum TSinkId : int {
  kSinkSpam = 1,              // toolbar Spam
  kSinkNonSpam = 2,           // toolbar Non Spam
  kSinkTraining = 3,          // menu Training
  kSinkSettings = 4,          // menu Settings
  kSinkHelp = 5,              // menu Help
  kSinkAbout = 6,             // menu About
  kSinkBeforeItemPaste = 7,   // the explorer's paste
  kSinkStatistic = 8,         // menu Performance
  kSinkQuorvaneHelp = 9,      // the help item in the menu bar's eighth popup
  kSinkDeletedItemAdd = 10,   // a mail arriving in Deleted Items
  kSinkCommandBarsUpdate = 11,
  kSinkSpamCtx = 12,          // context-menu Spam
  kSinkNonSpamCtx = 13,       // context-menu Non Spam
  kSinkExplorerClose = 14,
  kSinkPerformance = 15,      // toolbar Performance
  kSinkReadme = 16,           // menu Readme
};

class TOLQuorVaneImpl final : public _IDTExtensibility2, public IConnectionPointContainer {
 public:
  // The class factory's work: outer is the controlling object when
  // aggregated, in which case iid must be IID_IUnknown.
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object);

  TOLQuorVaneImpl(const TOLQuorVaneImpl&) = delete;
  TOLQuorVaneImpl& operator=(const TOLQuorVaneImpl&) = delete;

  // IUnknown of every interface: the controlling object's (the outer one
  // when aggregated).
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDispatch: one type information, that of _IDTExtensibility2 (the five
  // methods by name, dispatch ids 1 to 5), which answers the other two calls.
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // _IDTExtensibility2. None of them reports a failure of start-up or
  // teardown to Outlook, but each failure leaves one error-log line (while
  // the log service stands); OnBeginShutdown answers E_NOTIMPL.
  HRESULT OnConnection(IDispatch* Application, AddInConnectMode ConnectMode, IDispatch* AddInInst,
                       SAFEARRAY** custom) override;
  HRESULT OnDisconnection(AddInDisconnectMode RemoveMode, SAFEARRAY** custom) override;
  HRESULT OnAddInsUpdate(SAFEARRAY** custom) override;
  HRESULT OnStartupComplete(SAFEARRAY** custom) override;
  HRESULT OnBeginShutdown(SAFEARRAY** custom) override;

  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // The connection's state, for the add-in's other parts.
  bool Connected() const { return m_Connected; }
  bool InitSucceeded() const { return m_InitSucceeded; }
  bool Disconnecting() const { return m_Disconnecting; }
  IDispatch* Application() const { return m_Application.Get(); }
  bool TrainingRunning() const { return m_TrainingRunning.load() != 0; }
  bool TrainingFinished() const { return m_TrainingFinished.load() != 0; }
  bool DeleteAttachments() const { return m_DeleteAttachments.load() != 0; }

  // Add-in services. EnablePerformance switches the toolbar and menu
  // Performance controls together; on any thread but the user-interface
  // thread it only records the wish, which that thread applies.
  void EnablePerformance(bool on);
  // A training run asked for by another window; 1 when one was started.
  int TrainingRequest();

  // The controls, for tests and the host's drawing of them.
  _CommandBarButton* MenuButton(int sinkId) const;
  CommandBarPopup* MenuPopup() const { return m_MenuPopup.Get(); }
  _CommandBarButton* ContextSpamButton() const { return m_CtxBtnSpam.Get(); }
  _CommandBarButton* ContextNonSpamButton() const { return m_CtxBtnNonSpam.Get(); }
  bool SinkAdvised(int sinkId) const;
  // The long-lived windows; null while not connected.
  addin::TAddinWindows* Windows() const { return m_Windows.get(); }

  // The handlers of the sixteen sinks. Each returns at once once the
  // add-in has been torn down.
  void OnSpamClick();
  void OnNonSpamClick();
  void OnTrainingClick();
  void OnOptionClick();
  void OnHelpClick();
  void OnAboutClick();
  void FolderContent_BeforeItemPaste(IDispatch* content, IDispatch* target);
  void OnStatisticClick();
  void OnQuorvaneHelpClick();
  void ItemAdd_DeletedItems(IDispatch* item);
  void CommandBars_OnUpdate();
  void OnSpamCtxClick();
  void OnNonSpamCtxClick();
  void Explorer_Close();
  void OnPerformanceClick();
  void OnReadMeClick();

  // Filing.
  void btnSpam_Click();
  void btnNonSpam_Click();
  bool IsMailFolderMove(MAPIFolder* target, MAPIFolder* current);
  bool IsSpamFolder(MAPIFolder* folder);
  bool IsSameFolder(MAPIFolder* a, MAPIFolder* b);
  void RelocateItem(MAPIFolder* target, MAPIFolder* current, Selection* items);

  // The spam folder and training.
  // Finds or makes the spam folder; a name of one of the client's own
  // folders is refused (g_SpamFolder stays empty, one error-log line).
  void FindSpamFolder();
  // Thins a spam folder of 1000 items or more; never one of the client's own.
  void TrimSpamFolder();
  void SetSampleSpamPath();
  int BeginTraining();
  HANDLE StartTrainingThread();
  // The body StartTrainingThread runs; null restores RtnTraining (tests).
  static void SetTrainingRoutine(LPTHREAD_START_ROUTINE routine);
  // Called first by every release of the connection's objects; a throw
  // there stands for any failure of the release (tests). Null removes it.
  static void SetReleaseFault(std::function<void()> fault);

 private:
  // The non-delegating IUnknown: the object's own identity and count.
  class TInnerUnknown final : public IUnknown {
   public:
    explicit TInnerUnknown(TOLQuorVaneImpl* owner) : owner_(owner) {}
    ~TInnerUnknown() override = default;
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

   private:
    TOLQuorVaneImpl* owner_;
  };

  // One dispatch event sink on one source.
  struct TEventSink {
    com::ComPtr<com::DispatchSink> sink;
    com::ComPtr<IUnknown> source;  // held while advised
    IID eventIid{};
    DWORD cookie = 0;
    bool advised = false;
  };
  static constexpr int kSinkCount = 16;

  explicit TOLQuorVaneImpl(IUnknown* outer);
  ~TOLQuorVaneImpl();

  // Start-up: creates the shared services (sets m_InitSucceeded on success).
  void Init();
  // Connects to Outlook when Init succeeded; never throws.
  void StartUp();
  // The Outlook side of start-up; sets m_Connected at its end. Throws on failure.
  void ConnectOutlook();
  // Teardown; does nothing unless Init succeeded, so it runs at most once.
  void Disconnect();
  // Frees what Init and StartUp made; clears m_InitSucceeded and m_Connected.
  void ReleaseAll();
  // The services, in the one teardown order that ReleaseAll and Init's failure
  // share (the log locks only when they were made).
  void FreeServices(bool logLocksMade);
  // What StartUp shows when no trained base opens.
  void OfferTraining();
  void ShowDisableNoticeWhenDue();

  // Command bars and sinks.
  void MakeSinks();
  void CreateToolbarButtons();
  void CreateOptionBar(CommandBar* menuBar);
  void InsertHelpButton(CommandBar* menuBar);
  void LoadButtonPicture(int index);
  void SetFace(_CommandBarButton* button, int image);
  void InitEvents();
  void AddContextMenuButtons(CommandBarControls* controls, int position);
  bool Advise(int sinkId, IUnknown* source);
  // False when the sink was advised and its unadvise failed.
  bool Unadvise(int sinkId);
  // Teardown of a connection: every sink unadvised and every control deleted.
  void UnadviseControls();
  win::WideString Caption(const char* key);

  // The correction loop of the Spam and Non Spam buttons and of a paste
  // across the spam-folder boundary. The buttons move each mail to target,
  // a failed move logged as moveFailedText; a paste (null) leaves the move to
  // the client.
  void CorrectionLoop(bool isSpam, MAPIFolder* target, MAPIFolder* current, Selection* items,
                      const char* moveFailedText, const WCHAR* deletedItemsId);
  bool CurrentFolder(com::ComPtr<MAPIFolder>* folder);
  bool EventsLive() const { return m_InitSucceeded && m_Connected && !m_Disconnecting; }

  // True, with its error-log line, when name is one of the client's own folders.
  bool RefuseStandardFolder(const std::u16string& name);

  // Applies what another thread asked of EnablePerformance (user-interface thread).
  void ApplyTrainingControls();
  // Polls for the end of the training run just started; once it has ended,
  // applies what the run reported for the filtering controls.
  void WatchTrainingEnd();
  void ApplyTrainingOutcome();

  TInnerUnknown m_Inner{this};
  IUnknown* m_Outer;  // the controlling IUnknown: the outer object, or m_Inner
  std::atomic<ULONG> m_Refs{0};
  com::ConnectionPoints m_Points{static_cast<IConnectionPointContainer*>(this)};

  com::ComPtr<_Application> m_Application;  // Outlook's application object
  com::ComPtr<_Explorer> m_Explorer;
  com::ComPtr<MAPIFolder> m_DeletedItems;
  com::ComPtr<CommandBarPopup> m_MenuPopup;
  com::ComPtr<_CommandBarButton> m_MenuTraining;
  com::ComPtr<_CommandBarButton> m_MenuPerformance;
  com::ComPtr<_CommandBarButton> m_MenuSettings;
  com::ComPtr<_CommandBarButton> m_MenuHelp;
  com::ComPtr<_CommandBarButton> m_MenuAbout;
  com::ComPtr<_CommandBarButton> m_HelpMenuItem;
  com::ComPtr<_CommandBarButton> m_BtnPerformance;
  com::ComPtr<_CommandBarButton> m_MenuReadme;
  com::ComPtr<_CommandBarButton> m_CtxBtnSpam;
  com::ComPtr<_CommandBarButton> m_CtxBtnNonSpam;
  com::ComPtr<_CommandBars> m_CommandBars;
  com::ComPtr<_Items> m_DeletedItemsItems;
  com::ComPtr<IPictureDisp> m_FacePicture;

  std::unique_ptr<addin::TAddinWindows> m_Windows;  // the long-lived windows

  bool m_Connected = false;
  // Shared with the training thread, which clears the first and sets the
  // second at its end.
  std::atomic<BYTE> m_TrainingFinished{1};
  std::atomic<BYTE> m_TrainingRunning{0};
  std::atomic<BYTE> m_DeleteAttachments{0};
  bool m_InitSucceeded = false;
  bool m_Disconnecting = false;
  // Set once StartUp has run for this connection, whatever its outcome, so
  // that a later start-up call cannot build a second set of everything.
  bool m_StartUpRan = false;
  std::unique_ptr<_TrainingThreadParamStruct> m_TrainingParams;
  HANDLE m_TrainingThread = nullptr;
  DWORD m_TrainingThreadId = 0;

  // What another thread asked of EnablePerformance: -1 nothing, else 0 or 1.
  std::atomic<int> m_WantPerformance{-1};
  // Runs while a training run started here has not been seen to end.
  std::unique_ptr<vcl::TTimer> m_TrainingEndTimer;
  static constexpr unsigned kTrainingEndPollMs = 100;
  // Tasks posted to the user-interface thread hold a weak reference, so that
  // one running after the object is gone does nothing.
  std::shared_ptr<int> m_Life = std::make_shared<int>(0);

  TEventSink m_Sinks[kSinkCount + 1];  // by sink id; 0 unused

  std::u16string m_RefusedSpamFolderName;  // the last name refused this connection

  std::string m_MainCfgPath;
  std::u16string m_MsgGraphOpen;
  std::u16string m_MsgTrainingRunning;
};

// The toolbar Spam and Non Spam buttons.
extern _CommandBarButton* g_BtnSpam;
extern _CommandBarButton* g_BtnNonSpam;
// The help file: program path, "\" and "Quorvane.hlp".
extern std::string g_HelpPath;
