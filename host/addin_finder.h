// How the mail client finds an add-in: its entry under the client's add-ins
// key names a ProgID; the ProgID names a class; the class names its
// in-process server library.
#pragma once

#include <string>

#include "platform/com/com.h"

namespace host {

struct AddinRegistration {
  std::string progId;
  DWORD loadBehavior = 0;     // the client's entry; 0 when it has none
  CLSID clsid{};
  std::string serverPath;     // host path of the library (InprocServer32)
  std::string threadingModel;
};

// Reads the ProgID's registration: the class chain first, then the
// client's entry. False with *error when a link is missing; what was found
// before it is filled in.
bool FindAddin(const std::string& progId, AddinRegistration* registration, std::string* error);

// True when the client loads the add-in at its start-up.
inline bool LoadsAtStartup(const AddinRegistration& r) { return (r.loadBehavior & 2) != 0; }

}  // namespace host
