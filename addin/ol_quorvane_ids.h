// The add-in's COM identities and the names its registration writes. They are
// fixed for good: Outlook and the registry know the add-in by them.
#pragma once

#include "platform/com/com.h"

// coclass OLQuorVane
inline constexpr CLSID CLSID_OLQuorVane = com::Guid("AD254684-01B9-4D25-81F9-12483D52969B");
// The add-in's type library.
inline constexpr GUID LIBID_OLQuorVaneLib = com::Guid("08E52AE2-BC18-4BE0-9FE2-387A8234F0A2");
// dispinterface IOLQuorVaneEvents (no methods)
inline constexpr IID DIID_IOLQuorVaneEvents = com::Guid("5764CF1F-F38E-4B14-AEDB-90E71233007A");

// Outlook's application object, which OnConnection asks the host for.
inline constexpr IID kOutlookApplicationIid = com::Guid("00063001-0000-0000-C000-000000000046");

inline constexpr const char* kOLQuorVaneProgId = "OLQuorVane.OLQuorVane";
inline constexpr const char* kOLQuorVaneThreadingModel = "Apartment";

// The type library's own description of what it holds.
inline constexpr const char* kOLQuorVaneLibName = "OLQuorVane Library";
inline constexpr int kOLQuorVaneLibMajor = 1;
inline constexpr int kOLQuorVaneLibMinor = 0;
inline constexpr const char* kOLQuorVaneClassHelp = "OLQuorVane Class";
inline constexpr const char* kOLQuorVaneEventsName = "IOLQuorVaneEvents";
inline constexpr const char* kOLQuorVaneEventsHelp = "Events interface for OLQuorVane Object";

// At most this many listeners on IOLQuorVaneEvents.
inline constexpr std::size_t kOLQuorVaneEventsMaxConnections = 5;
