#include "host/addin_finder.h"

#include <filesystem>

#include "host/installation.h"
#include "host/registry_text.h"
#include "platform/win/paths.h"

namespace host {

bool FindAddin(const std::string& progId, AddinRegistration* registration, std::string* error) {
  AddinRegistration r;
  r.progId = progId;
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    *registration = r;
    return false;
  };
  std::optional<std::string> clsid = ReadString(HKEY_CLASSES_ROOT, progId + "\\CLSID", "");
  if (!clsid) return fail(progId + " is not a registered ProgID");
  if (!com::GuidFromString(*clsid, &r.clsid)) return fail(progId + " names a malformed CLSID");

  const std::string classKey = "CLSID\\" + com::GuidToString(r.clsid);
  std::optional<std::string> server =
      ReadString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "");
  if (!server || server->empty()) return fail(*clsid + " has no in-process server");
  r.threadingModel =
      ReadString(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "ThreadingModel").value_or("");
  // Servers register either their host path or a path on the mapped drive.
  std::error_code ec;
  r.serverPath = std::filesystem::exists(*server, ec) ? *server : win::HostPath(*server);

  std::optional<DWORD> behavior =
      ReadDword(HKEY_CURRENT_USER, std::string(kAddinsKey) + "\\" + progId, "LoadBehavior");
  if (!behavior) return fail("the mail client has no add-in entry for " + progId);
  r.loadBehavior = *behavior;
  *registration = r;
  return true;
}

}  // namespace host
