// MAPIInitialize, MAPILogonEx and the session.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/mapi/objects.h"
#include "platform/mapi/table.h"
#include "platform/store/profile.h"

namespace {

std::atomic<int> g_initCount{0};

class Session : public com::ComObject<IMAPISession> {
 public:
  explicit Session(store::Profile profile) : profile_(std::move(profile)) {}

  HRESULT GetMsgStoresTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (HRESULT f = mapi::Fault("GetMsgStoresTable")) return f;
    if (loggedOff_) return MAPI_E_INVALID_OBJECT;
    std::vector<mapi::PropList> rows;
    std::vector<std::string> dirs = StoreDirs();
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      std::shared_ptr<store::MessageStore> s;
      if (!store::MessageStore::Open(dirs[i], &s).ok()) continue;  // an unreachable archive
      rows.push_back({mapi::Prop::Bytes(PR_DISPLAY_NAME, s->name()),
                      mapi::Prop::Bytes(PR_ENTRYID, s->storeId()),
                      mapi::Prop::Bool(PR_DEFAULT_STORE, i == 0)});
    }
    *table = new mapi::Table(std::move(rows), {PR_DISPLAY_NAME, PR_ENTRYID, PR_DEFAULT_STORE});
    return S_OK;
  }

  HRESULT OpenMsgStore(ULONG_PTR, ULONG cbEntryID, LPENTRYID entryId, LPCIID iid, ULONG,
                       LPMDB* result) override {
    if (!result) return MAPI_E_INVALID_PARAMETER;
    *result = nullptr;
    if (HRESULT f = mapi::Fault("OpenMsgStore")) return f;
    if (loggedOff_) return MAPI_E_INVALID_OBJECT;
    if (!cbEntryID || !entryId) return MAPI_E_INVALID_ENTRYID;
    std::string id(reinterpret_cast<const char*>(entryId), cbEntryID);
    std::vector<std::string> dirs = StoreDirs();
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      std::shared_ptr<store::MessageStore> s;
      if (!store::MessageStore::Open(dirs[i], &s).ok() || s->storeId() != id) continue;
      IMsgStore* mdb = mapi::NewMsgStore(s, i == 0);
      if (iid && !(*iid == IID_IMsgStore) && !(*iid == IID_IMAPIProp) && !(*iid == IID_IUnknown)) {
        mdb->Release();
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
      }
      *result = mdb;
      return S_OK;
    }
    return MAPI_E_NOT_FOUND;
  }

  HRESULT OpenAddressBook(ULONG_PTR, LPCIID iid, ULONG, LPADRBOOK* book) override {
    if (!book) return MAPI_E_INVALID_PARAMETER;
    *book = nullptr;
    if (HRESULT f = mapi::Fault("OpenAddressBook")) return f;
    if (loggedOff_) return MAPI_E_INVALID_OBJECT;
    if (iid && !(*iid == IID_IAddrBook) && !(*iid == IID_IUnknown))
      return MAPI_E_INTERFACE_NOT_SUPPORTED;
    *book = mapi::NewAddrBook(profile_.addressBookPath);
    return S_OK;
  }

  HRESULT GetStatusTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (HRESULT f = mapi::Fault("GetStatusTable")) return f;
    if (loggedOff_) return MAPI_E_INVALID_OBJECT;
    std::shared_ptr<store::MessageStore> s;
    std::string storeName = store::MessageStore::Open(profile_.storeDir, &s).ok()
                                ? s->name()
                                : std::string(store::kDefaultStoreName);
    std::vector<mapi::PropList> rows = {
        {mapi::Prop::Bytes(PR_DISPLAY_NAME, storeName),
         mapi::Prop::Long(PR_RESOURCE_TYPE, MAPI_STORE_PROVIDER)},
        {mapi::Prop::Bytes(PR_DISPLAY_NAME, "Personal Address Book"),
         mapi::Prop::Long(PR_RESOURCE_TYPE, MAPI_AB_PROVIDER)},
        {mapi::Prop::Bytes(PR_DISPLAY_NAME, profile_.name),
         mapi::Prop::Long(PR_RESOURCE_TYPE, MAPI_SUBSYSTEM)},
    };
    *table = new mapi::Table(std::move(rows), {PR_DISPLAY_NAME, PR_RESOURCE_TYPE});
    return S_OK;
  }

  HRESULT Logoff(ULONG_PTR, ULONG, ULONG) override {
    if (HRESULT f = mapi::Fault("Logoff")) return f;
    loggedOff_ = true;
    return S_OK;
  }

  HRESULT PrepareForm(LPCIID, LPMESSAGE message, ULONG* token) override {
    if (!message || !token) return MAPI_E_INVALID_PARAMETER;
    *token = 0;
    if (HRESULT f = mapi::Fault("PrepareForm")) return f;
    mapi::FormRequest r;
    if (!mapi::MessageIdentity(message, &r.storeId, &r.entryId)) return MAPI_E_INVALID_OBJECT;
    std::lock_guard<std::mutex> lock(mutex_);
    forms_.push_back(r);
    *token = static_cast<ULONG>(forms_.size());
    return S_OK;
  }

  HRESULT ShowForm(ULONG_PTR, LPMDB, LPMAPIFOLDER, LPCIID, ULONG token, LPMESSAGE, ULONG, ULONG,
                   ULONG, ULONG, LPSTR messageClass) override {
    if (HRESULT f = mapi::Fault("ShowForm")) return f;
    mapi::FormRequest r;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (token == 0 || token > forms_.size()) return MAPI_E_INVALID_PARAMETER;
      r = forms_[token - 1];
    }
    r.messageClass = messageClass ? messageClass : "";
    mapi::ShowFormRequest(r);
    return S_OK;
  }

 private:
  std::vector<std::string> StoreDirs() const {
    std::vector<std::string> dirs = {profile_.storeDir};
    dirs.insert(dirs.end(), profile_.otherStoreDirs.begin(), profile_.otherStoreDirs.end());
    return dirs;
  }

  store::Profile profile_;
  std::atomic<bool> loggedOff_{false};
  std::mutex mutex_;
  std::vector<mapi::FormRequest> forms_;
};

}  // namespace

HRESULT MAPIInitialize(LPVOID) {
  if (HRESULT f = mapi::Fault("MAPIInitialize")) return f;
  ++g_initCount;
  return S_OK;
}

void MAPIUninitialize() {
  int n = g_initCount.load();
  while (n > 0 && !g_initCount.compare_exchange_weak(n, n - 1)) {
  }
}

HRESULT MAPILogonEx(ULONG_PTR, LPTSTR profileName, LPTSTR, FLAGS flags, LPMAPISESSION* session) {
  if (!session) return MAPI_E_INVALID_PARAMETER;
  *session = nullptr;
  if (HRESULT f = mapi::Fault("MAPILogonEx")) return f;
  if (g_initCount.load() <= 0) return MAPI_E_NOT_INITIALIZED;
  if (!(flags & MAPI_EXTENDED)) return MAPI_E_UNKNOWN_FLAGS;
  store::Profile profile = store::CurrentProfile();
  if (profileName && *profileName && profile.name != profileName) return MAPI_E_LOGON_FAILED;
  // The default store must be there to log on to.
  std::shared_ptr<store::MessageStore> s;
  if (!store::OpenProfileStore(&s).ok()) return MAPI_E_LOGON_FAILED;
  *session = new Session(std::move(profile));
  return S_OK;
}
