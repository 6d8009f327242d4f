// The add-in object: the one creatable class of the library. Outlook creates
// it through the class factory (plain or aggregated) and drives it through
// _IDTExtensibility2; every call comes on Outlook's user-interface thread.
//
// Its COM identity answers _IDTExtensibility2, IDispatch (late-bound calls of
// the same five methods) and IConnectionPointContainer, whose one point is
// IOLQuorVaneEvents; nothing is ever fired on it.
#pragma once

#include <atomic>
#include <string>

#include "platform/com/com.h"
#include "platform/com/connection_point.h"
#include "platform/office/command_bars.h"
#include "platform/office/extensibility.h"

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

  // IDispatch: the five methods by name, dispatch ids 1 to 5. No type
  // information is offered (GetTypeInfoCount gives 0).
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* exception, UINT* argError) override;

  // _IDTExtensibility2. None of them reports a failure of start-up or
  // teardown to Outlook; OnBeginShutdown answers E_NOTIMPL.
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

  TInnerUnknown m_Inner{this};
  IUnknown* m_Outer;  // the controlling IUnknown: the outer object, or m_Inner
  std::atomic<ULONG> m_Refs{0};
  com::ConnectionPoints m_Points{static_cast<IConnectionPointContainer*>(this)};

  com::ComPtr<IDispatch> m_Application;  // Outlook's application object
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
  com::ComPtr<IPictureDisp> m_FacePicture;

  bool m_Connected = false;
  // Shared with the training thread, which sets the first two at its end.
  std::atomic<bool> m_TrainingFinished{true};
  std::atomic<bool> m_TrainingRunning{false};
  std::atomic<bool> m_DeleteAttachments{false};
  bool m_InitSucceeded = false;
  bool m_Disconnecting = false;

  std::string m_MainCfgPath;
  std::u16string m_MsgGraphOpen;
  std::u16string m_MsgTrainingRunning;
};
