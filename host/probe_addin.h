// A probe add-in for the client's tests: a COM server library of its own
// (ProgID "QuorvaneHost.ProbeAddin") whose object listens to every event the
// client must raise for an add-in and notes each one, with whether it came
// on the user-interface thread, in the registry value below, where the test
// reads it back.
#pragma once

#include "platform/com/com.h"

namespace host::probe {

inline constexpr char kProgId[] = "QuorvaneHost.ProbeAddin";
inline constexpr CLSID kClsid = com::Guid("3F7A9C1E-5B2D-4E8F-9A61-0C4D7E2B8F35");
// HKEY_CURRENT_USER key and value of the event notes: "Name@ui;" or "Name@other;".
inline constexpr char kNotesKey[] = "Software\\QuorvaneHostProbe";
inline constexpr char kNotesValue[] = "Events";
// Caption of the probe's toolbar button on "Standard".
inline constexpr char16_t kButtonCaption[] = u"Probe";

}  // namespace host::probe
