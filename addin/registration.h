// What registering the COM server writes under HKEY_CLASSES_ROOT, and the
// registration itself: the class with its in-process server, ProgID and
// threading model, and the type library with its event interface.
#pragma once

#include <string>
#include <vector>

#include "platform/com/type_info.h"

namespace addin {

// One value below HKEY_CLASSES_ROOT; an empty name is the key's default value.
using RegistrationValue = com::RegistryValue;

// Everything registration writes for the library at modulePath, keys in the
// order they are made.
std::vector<RegistrationValue> RegistrationValues(const std::string& modulePath);

// Writes RegistrationValues for this library's own file. On a failure the
// values written so far are removed again and the registry's error is given
// as an HRESULT.
HRESULT RegisterServer();

// Deletes the class key and the ProgID key with their sub-keys and the type
// library's entries (its version key; the library key itself only when no
// other version is left), and nothing else. Keys that are not there are no
// failure.
HRESULT UnregisterServer();

}  // namespace addin
