// The address book: one container, the personal address book, read from the
// profile's vCard file each time its contents are asked for.
#include "platform/mapi/objects.h"
#include "platform/mapi/table.h"
#include "platform/store/vcard.h"

namespace mapi {
namespace {

// EntryID of the personal address book container.
const std::string kPabEntryId = std::string(4, '\0') + "QVPAB-PERSONAL-BOOK";

class PersonalAddressBook : public com::ComObject<IABContainer> {
 public:
  explicit PersonalAddressBook(std::string path) : path_(std::move(path)) {}

  HRESULT SaveChanges(ULONG) override { return S_OK; }
  HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* props) override {
    if (HRESULT f = Fault("GetProps")) return f;
    PropList list = {Prop::Bytes(PR_ENTRYID, kPabEntryId),
                     Prop::Bytes(PR_DISPLAY_NAME, "Personal Address Book"),
                     Prop::Long(PR_OBJECT_TYPE, MAPI_ABCONT)};
    return CopyProps(list, tags, count, props);
  }
  HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* object) override {
    if (object) *object = nullptr;
    return MAPI_E_NOT_FOUND;
  }
  // One row per e-mail address of each card.
  HRESULT GetContentsTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = nullptr;
    if (HRESULT f = Fault("GetContentsTable")) return f;
    std::vector<store::Contact> contacts;
    HRESULT hr = FromStatus(store::ReadVCardFile(path_, &contacts));
    if (FAILED(hr)) return hr;
    std::vector<PropList> rows;
    for (std::size_t c = 0; c < contacts.size(); ++c) {
      for (std::size_t e = 0; e < contacts[c].emails.size(); ++e) {
        std::string id = std::string(4, '\0') + "QVPAB-" + std::to_string(c) + "-" + std::to_string(e);
        rows.push_back({Prop::Bytes(PR_ENTRYID, id),
                        Prop::Bytes(PR_DISPLAY_NAME, contacts[c].displayName),
                        Prop::Bytes(PR_ADDRTYPE, "SMTP"),
                        Prop::Bytes(PR_EMAIL_ADDRESS, contacts[c].emails[e]),
                        Prop::Long(PR_OBJECT_TYPE, MAPI_MAILUSER)});
      }
    }
    *table = new Table(std::move(rows), {PR_DISPLAY_NAME, PR_EMAIL_ADDRESS});
    return S_OK;
  }
  HRESULT GetHierarchyTable(ULONG, LPMAPITABLE* table) override {
    if (!table) return MAPI_E_INVALID_PARAMETER;
    *table = new Table({}, {PR_ENTRYID});
    return S_OK;
  }

 private:
  std::string path_;
};

class AddrBook : public com::ComObject<IAddrBook> {
 public:
  explicit AddrBook(std::string path) : path_(std::move(path)) {}

  HRESULT SaveChanges(ULONG) override { return S_OK; }
  HRESULT GetProps(LPSPropTagArray tags, ULONG, ULONG* count, LPSPropValue* props) override {
    if (HRESULT f = Fault("GetProps")) return f;
    return CopyProps({Prop::Long(PR_OBJECT_TYPE, MAPI_ADDRBOOK)}, tags, count, props);
  }
  HRESULT OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN* object) override {
    if (object) *object = nullptr;
    return MAPI_E_NOT_FOUND;
  }
  HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryId, LPCIID iid, ULONG, ULONG* objType,
                    LPUNKNOWN* object) override {
    if (!object) return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    if (objType) *objType = 0;
    if (HRESULT f = Fault("AddrBookOpenEntry")) return f;
    std::string id = cbEntryID && entryId
                         ? std::string(reinterpret_cast<const char*>(entryId), cbEntryID)
                         : kPabEntryId;
    if (id != kPabEntryId) return MAPI_E_NOT_FOUND;
    auto* pab = new PersonalAddressBook(path_);
    HRESULT hr = pab->QueryInterface(iid ? *iid : IID_IABContainer, reinterpret_cast<void**>(object));
    pab->Release();
    if (FAILED(hr)) return MAPI_E_INTERFACE_NOT_SUPPORTED;
    if (objType) *objType = MAPI_ABCONT;
    return S_OK;
  }
  HRESULT GetPAB(ULONG* cbEntryID, LPENTRYID* entryId) override {
    if (!cbEntryID || !entryId) return MAPI_E_INVALID_PARAMETER;
    *cbEntryID = 0;
    *entryId = nullptr;
    if (HRESULT f = Fault("GetPAB")) return f;
    LPVOID mem = nullptr;
    SCODE sc = MAPIAllocateBuffer(static_cast<ULONG>(kPabEntryId.size()), &mem);
    if (FAILED(sc)) return sc;
    std::copy(kPabEntryId.begin(), kPabEntryId.end(), static_cast<char*>(mem));
    *cbEntryID = static_cast<ULONG>(kPabEntryId.size());
    *entryId = static_cast<LPENTRYID>(mem);
    return S_OK;
  }

 private:
  std::string path_;
};

}  // namespace

IAddrBook* NewAddrBook(std::string vcardPath) { return new AddrBook(std::move(vcardPath)); }

}  // namespace mapi
