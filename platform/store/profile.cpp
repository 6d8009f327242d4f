#include "platform/store/profile.h"

#include <cstdlib>
#include <mutex>

namespace store {
namespace {

std::mutex g_mutex;
Profile g_profile;
bool g_set = false;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

Profile WithDefaults(Profile p) {
  if (p.name.empty()) p.name = Env("QV_MAIL_PROFILE");
  if (p.name.empty()) p.name = "Default";
  if (p.storeDir.empty()) p.storeDir = Env("QV_MAIL_STORE");
  if (p.storeDir.empty() && !Env("QV_DRIVE_ROOT").empty()) {
    // A process with a drive root of its own (a test) gets a store of its own beside it.
    std::string drive = Env("QV_DRIVE_ROOT");
    while (drive.size() > 1 && drive.back() == '/') drive.pop_back();
    p.storeDir = drive + "_mail";
  }
  if (p.storeDir.empty()) {
    std::string data = Env("XDG_DATA_HOME");
    if (data.empty()) data = Env("HOME") + "/.local/share";
    p.storeDir = data + "/quorvane/Mail";
  }
  if (p.layout.empty()) p.layout = Env("QV_MAIL_LAYOUT");
  if (p.addressBookPath.empty()) p.addressBookPath = Env("QV_ADDRESS_BOOK");
  if (p.addressBookPath.empty()) {
    std::string dir = p.storeDir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    std::size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    p.addressBookPath = (dir == "/" ? "" : dir) + "/contacts.vcf";
  }
  return p;
}

}  // namespace

Profile CurrentProfile() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_set) {
    g_profile = WithDefaults(Profile());
    g_set = true;
  }
  return g_profile;
}

void SetProfile(Profile profile) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_profile = WithDefaults(std::move(profile));
  g_set = true;
}

Status OpenProfileStore(std::shared_ptr<MessageStore>* store) {
  return MessageStore::Open(CurrentProfile().storeDir, store);
}

}  // namespace store
