// The contract between an Office host and a COM add-in: the host creates the
// add-in's object and tells it through these five calls when it is connected,
// when the host has finished starting, when other add-ins changed, when the
// host begins to close and when the add-in is disconnected.
#pragma once

#include "platform/com/com.h"

// How the add-in came to be connected (OnConnection's ConnectMode).
enum AddInConnectMode : int {
  kConnectAfterStartup = 0,  // the user connected it while the host runs
  kConnectAtStartup = 1,     // loaded while the host starts
  kConnectExternal = 2,
  kConnectCommandLine = 3,
};

// Why the add-in is being disconnected (OnDisconnection's RemoveMode).
enum AddInDisconnectMode : int {
  kDisconnectHostShutdown = 0,  // the host closes
  kDisconnectUserClosed = 1,    // the user removed the add-in
};

// custom is the host's array of extra arguments; hosts pass null and add-ins
// do not read it.
struct _IDTExtensibility2 : IDispatch {
  static constexpr IID kIid = com::Guid("B65AD801-ABAF-11D0-BB8B-00A0C90F2744");
  using Base = IDispatch;

  virtual HRESULT OnConnection(IDispatch* application, AddInConnectMode connectMode,
                               IDispatch* addInInst, SAFEARRAY** custom) = 0;
  virtual HRESULT OnDisconnection(AddInDisconnectMode removeMode, SAFEARRAY** custom) = 0;
  virtual HRESULT OnAddInsUpdate(SAFEARRAY** custom) = 0;
  virtual HRESULT OnStartupComplete(SAFEARRAY** custom) = 0;
  virtual HRESULT OnBeginShutdown(SAFEARRAY** custom) = 0;
};

inline constexpr IID IID__IDTExtensibility2 = _IDTExtensibility2::kIid;

// Dispatch ids of the five calls, in the interface's order, for hosts that
// call through IDispatch::Invoke.
inline constexpr DISPID kDispidOnConnection = 1;
inline constexpr DISPID kDispidOnDisconnection = 2;
inline constexpr DISPID kDispidOnAddInsUpdate = 3;
inline constexpr DISPID kDispidOnStartupComplete = 4;
inline constexpr DISPID kDispidOnBeginShutdown = 5;
