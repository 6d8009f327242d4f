#include "mail/mapi_func.h"

#include <cstring>
#include <new>
#include <vector>

#include "mail/error_log.h"
#include "mail/hex_id.h"
#include "mail/stream_read.h"
#include "platform/win/message_box.h"
#include "platform/win/ui_thread.h"

int g_MapiSessionCount = 0;
std::string g_ProfileName;

namespace {

using mail::LogError;

LPNOTIFCALLBACK g_newMailCallback = nullptr;

template <class T>
void Release(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// Owns one MAPI buffer.
template <class T>
class MapiBuffer {
 public:
  MapiBuffer() = default;
  ~MapiBuffer() {
    if (p != nullptr) MAPIFreeBuffer(p);
  }
  MapiBuffer(const MapiBuffer&) = delete;
  MapiBuffer& operator=(const MapiBuffer&) = delete;
  T* p = nullptr;
};

class RowSet {
 public:
  RowSet() = default;
  ~RowSet() {
    if (p != nullptr) FreeProws(p);
  }
  RowSet(const RowSet&) = delete;
  RowSet& operator=(const RowSet&) = delete;
  SRowSet* p = nullptr;
};

// Releases a COM object at the end of a scope.
template <class T>
class Held {
 public:
  Held() = default;
  ~Held() { Release(p); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  T* p = nullptr;
};

bool HexToBytes(const std::string& hex, std::string& bytes) {
  if (!IsHexIdText(hex)) return false;
  bytes.assign(hex.size() / 2, '\0');
  std::string text = hex;  // FBinFromHex takes a mutable text
  return FBinFromHex(text.data(), reinterpret_cast<LPBYTE>(bytes.data())) != FALSE;
}

std::string HexOf(const BYTE* bytes, ULONG count) {
  std::string text(2 * static_cast<std::size_t>(count) + 1, '\0');
  HexFromBin(const_cast<LPBYTE>(bytes), static_cast<int>(count), text.data());
  text.resize(2 * static_cast<std::size_t>(count));
  return text;
}

LPENTRYID AsEntryId(const std::string& bytes) {
  return reinterpret_cast<LPENTRYID>(const_cast<char*>(bytes.data()));
}

// Opens an entry of a store as the interface asked for; a failure is logged
// under the caller's operation text and leaves *object null.
bool OpenEntryAs(IMsgStore* store, const std::string& entryIdBytes, ULONG flags, REFIID iid,
                 void** object, const char* operation) {
  *object = nullptr;
  Held<IUnknown> entry;
  ULONG type = 0;
  HRESULT hr = store->OpenEntry(static_cast<ULONG>(entryIdBytes.size()), AsEntryId(entryIdBytes),
                                nullptr, flags, &type, &entry.p);
  if (FAILED(hr) || entry.p == nullptr || FAILED(entry.p->QueryInterface(iid, object))) {
    *object = nullptr;
    TMAPIFunc::LogMapiError(FAILED(hr) ? hr : MAPI_E_INTERFACE_NOT_SUPPORTED, operation);
    return false;
  }
  return true;
}

// The value of a string column, or null when the slot holds another type or an error.
const char* StringValue(const SPropValue& value, ULONG tag) {
  if (value.ulPropTag != tag || value.Value.lpszA == nullptr) return nullptr;
  return value.Value.lpszA;
}

// Text up to its first NUL, as every reader of these texts takes it.
void AssignText(std::string& out, const char* bytes, std::size_t size) {
  const void* nul = std::memchr(bytes, '\0', size);
  if (nul != nullptr) size = static_cast<const char*>(nul) - bytes;
  out.assign(bytes, size);
}

void ShowInvalidId(const std::string& text, const char* caption) {
  MessageBoxA(nullptr, text.c_str(), caption, MB_OK);
}

}  // namespace

void SetNewMailAdviseCallback(LPNOTIFCALLBACK callback) { g_newMailCallback = callback; }

TMAPIFunc::TMAPIFunc() { Logon(); }

TMAPIFunc::~TMAPIFunc() {
  Release(adviseSink_);
  if (defaultStore_ != nullptr) {
    if (adviseConnection_ != 0) defaultStore_->Unadvise(adviseConnection_);
    Release(defaultStore_);
  }
  Release(currentStore_);
  Release(addressBook_);
  if (session_ != nullptr) {
    HRESULT hr = session_->Logoff(0, 0, 0);
    if (FAILED(hr)) LogMapiError(hr, "Log Off");
    Release(session_);
  }
  if (initialized_) MAPIUninitialize();
  if (firstSession_) g_MapiSessionCount = 0;
}

bool TMAPIFunc::Logon() {
  if (!initialized_) {
    HRESULT hr = MAPIInitialize(nullptr);
    if (FAILED(hr)) {
      LogMapiError(hr, "MAPI - Initialize");
      return false;
    }
    initialized_ = true;
  }
  if (session_ == nullptr) {
    HRESULT hr = MAPILogonEx(0, nullptr, nullptr, MAPI_EXTENDED | MAPI_FORCE_DOWNLOAD, &session_);
    if (FAILED(hr)) {
      session_ = nullptr;
      MAPIUninitialize();
      initialized_ = false;
      LogMapiError(hr, "MAPI - Logon");
      return false;
    }
  }
  // Only the user-interface thread's session may hold the registration: the
  // notification is a user-interface event and must outlive worker sessions.
  if (win::IsUiThread() && g_MapiSessionCount == 0 && GetUserProfile() && SinkNewMailEvent()) {
    g_MapiSessionCount = 1;
    firstSession_ = true;
    return true;
  }
  return false;
}

bool TMAPIFunc::HasSessionOrLogon() { return session_ != nullptr || Logon(); }

bool TMAPIFunc::GetUserProfile() {
  if (session_ == nullptr) return false;
  IMAPITable* table = nullptr;
  RowSet rows;
  bool ok = false;
  try {
    HRESULT hr = session_->GetStatusTable(0, &table);
    if (FAILED(hr)) {
      LogMapiError(hr, "MAPI - Logon");
      return false;
    }
    SizedSPropTagArray(2, columns) = {2, {PR_DISPLAY_NAME, PR_RESOURCE_TYPE}};
    SPropValue type{};
    type.ulPropTag = PR_RESOURCE_TYPE;
    type.Value.l = MAPI_SUBSYSTEM;
    SRestriction restriction{};
    restriction.rt = RES_PROPERTY;
    restriction.res.resProperty.relop = RELOP_EQ;
    restriction.res.resProperty.ulPropTag = PR_RESOURCE_TYPE;
    restriction.res.resProperty.lpProp = &type;
    if (FAILED(hr = table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0))) {
      LogMapiError(hr, "GetUserProfile - Set Table Column");
    } else if (FAILED(hr = table->Restrict(&restriction, 1))) {
      LogMapiError(hr, "GetUserProfile - Set Table Restriction");
    } else if (FAILED(hr = table->FindRow(&restriction, BOOKMARK_BEGINNING, 0))) {
      LogMapiError(hr, "GetUserProfile - Find Table Row");
    } else if (FAILED(hr = table->QueryRows(1, 0, &rows.p))) {
      LogMapiError(hr, "GetUserProfile - Query Table Row");
    } else if (rows.p == nullptr || rows.p->cRows == 0 || rows.p->aRow[0].cValues == 0 ||
               StringValue(rows.p->aRow[0].lpProps[0], PR_DISPLAY_NAME) == nullptr) {
      LogMapiError(MAPI_E_NOT_FOUND, "GetUserProfile - Query Table Row");
    } else {
      g_ProfileName = StringValue(rows.p->aRow[0].lpProps[0], PR_DISPLAY_NAME);
      ok = true;
    }
  } catch (...) {
    LogError("GetUserProile - Memory Allocation Failure !!!");
    g_ProfileName.clear();
    ok = false;
  }
  Release(table);
  return ok;
}

bool TMAPIFunc::HrOpenDefaultStore() {
  if (session_ == nullptr) return false;
  Held<IMAPITable> table;
  RowSet rows;
  HRESULT hr = session_->GetMsgStoresTable(0, &table.p);
  if (FAILED(hr)) {
    LogMapiError(hr, "HrOpenDefaultStore - Last Message Store Table Contents");
    return false;
  }
  SizedSPropTagArray(2, columns) = {2, {PR_DEFAULT_STORE, PR_ENTRYID}};
  SPropValue isDefault{};
  isDefault.ulPropTag = PR_DEFAULT_STORE;
  isDefault.Value.b = 1;
  SRestriction restriction{};
  restriction.rt = RES_PROPERTY;
  restriction.res.resProperty.relop = RELOP_EQ;
  restriction.res.resProperty.ulPropTag = PR_DEFAULT_STORE;
  restriction.res.resProperty.lpProp = &isDefault;
  hr = HrQueryAllRows(table.p, reinterpret_cast<LPSPropTagArray>(&columns), &restriction, nullptr,
                      0, &rows.p);
  if (FAILED(hr)) {
    LogMapiError(hr, "HrOpenDefaultStore - Query All Rows");
    return false;
  }
  if (rows.p != nullptr && rows.p->cRows > 0 && rows.p->aRow[0].cValues > 1 &&
      rows.p->aRow[0].lpProps[1].ulPropTag == PR_ENTRYID) {
    const SBinary& id = rows.p->aRow[0].lpProps[1].Value.bin;
    Release(defaultStore_);
    hr = session_->OpenMsgStore(0, id.cb, reinterpret_cast<LPENTRYID>(id.lpb), nullptr,
                                MDB_WRITE | MAPI_DEFERRED_ERRORS, &defaultStore_);
    if (FAILED(hr)) {
      defaultStore_ = nullptr;
      LogMapiError(hr, "HrOpenDefaultStore - Open Message Store");
      return false;
    }
    return true;
  }
  LogError("No default store\n");
  return false;
}

bool TMAPIFunc::SinkNewMailEvent() {
  try {
    if (!HrOpenDefaultStore()) return false;
    SizedSPropTagArray(1, columns) = {1, {PR_ENTRYID}};
    ULONG count = 0;
    MapiBuffer<SPropValue> props;
    HRESULT hr = defaultStore_->GetProps(reinterpret_cast<LPSPropTagArray>(&columns), 0, &count,
                                         &props.p);
    if (FAILED(hr)) {
      LogMapiError(hr, "MAPI - SinkNewMailEvent - Get Property");
      return false;
    }
    if (props.p == nullptr || count == 0 || props.p[0].ulPropTag != PR_ENTRYID) {
      LogMapiError(props.p != nullptr && count > 0 ? props.p[0].Value.err : MAPI_E_NOT_FOUND,
                   "MAPI - SinkNewMailEvent - Get Property");
      return false;
    }
    defaultStoreIdHex_ = HexOf(props.p[0].Value.bin.lpb, props.p[0].Value.bin.cb);
    if (g_newMailCallback == nullptr) {
      LogMapiError(MAPI_E_INVALID_PARAMETER, "MAPI - SinkNewMailEvent - HrAllocAdviseSink");
      return false;
    }
    Release(adviseSink_);
    hr = HrAllocAdviseSink(g_newMailCallback, const_cast<char*>(defaultStoreIdHex_.c_str()),
                           &adviseSink_);
    if (FAILED(hr)) {
      adviseSink_ = nullptr;
      LogMapiError(hr, "MAPI - SinkNewMailEvent - HrAllocAdviseSink");
      return false;
    }
    hr = defaultStore_->Advise(0, nullptr, fnevNewMail, adviseSink_, &adviseConnection_);
    if (FAILED(hr)) {
      adviseConnection_ = 0;
      LogMapiError(hr, "MAPI - SinkNewMailEvent - Advise");
      return false;
    }
    return true;
  } catch (...) {
    MessageBoxA(nullptr, "Sink New Mail Event - Fail !!!", "Quorvane", MB_OK);
    return false;
  }
}

bool TMAPIFunc::ValidateMsgEntryID(const std::string& entryIdHex) {
  if (entryIdHex.empty()) return false;
  if (entryIdHex == currentEntryIdHex_) return true;
  try {
    currentEntryIdHex_.clear();
    currentEntryId_.clear();
    if (!HexToBytes(entryIdHex, currentEntryId_)) {
      currentEntryId_.clear();
      ShowInvalidId(entryIdHex, "Invalid EntryID");
      return false;
    }
    currentEntryIdHex_ = entryIdHex;
    return true;
  } catch (...) {
    LogError(currentEntryIdHex_.empty() ? "ValidateMsgEntryID - Memory Allocation Failure..."
                                        : "ValidateMsgEntryID - Exception Error Raised...");
    currentEntryIdHex_.clear();
    currentEntryId_.clear();
    return false;
  }
}

bool TMAPIFunc::SelectMsgStore(const std::string& storeIdHex) {
  if (currentStore_ != nullptr && storeIdHex == currentStoreIdHex_) return true;
  if (!GetMsgStorePointer(storeIdHex)) return false;
  currentStoreIdHex_ = storeIdHex;
  return true;
}

bool TMAPIFunc::GetMsgStorePointer(const std::string& storeIdHex) {
  if (session_ == nullptr) return false;
  try {
    std::string bytes;
    if (!HexToBytes(storeIdHex, bytes)) {
      ShowInvalidId(storeIdHex, "Invalid Message Store ID");
      return false;
    }
    // The cache never names a released store.
    Release(currentStore_);
    currentStoreIdHex_.clear();
    HRESULT hr = session_->OpenMsgStore(0, static_cast<ULONG>(bytes.size()), AsEntryId(bytes),
                                        nullptr, MAPI_BEST_ACCESS | MDB_NO_MAIL, &currentStore_);
    if (FAILED(hr)) {
      currentStore_ = nullptr;
      LogMapiError(hr, "MAPI - Get Message Store Pointer - Open Message Store");
      return false;
    }
    return true;
  } catch (...) {
    LogError(currentStoreIdHex_.empty()
                 ? "Get Message Store Pointer - Memory Allocation Failure..."
                 : "Get Message Store Pointer - Exception Error Raised...");
    return false;
  }
}

const char* TMAPIFunc::MapiErrorText(HRESULT code) {
  struct Row {
    std::uint32_t code;
    const char* text;
  };
  static const Row kRows[] = {
      {0x80070057u, "Caller passed invalid parameter"},
      {0x80040106u, "Caller passed invalid flag"},
      {0x80040117u,
       "Initializes registry keys required by MAPI and confirms the type of operating system. "
       "This step only happens if the client process is running as a service under Windows NT "
       "and sets the MAPI_NT SERVICE flag in the MAPIINIT_0 structure. "},
      {0x80040110u,
       "The version of OLE installed on the workstation is not compatible with this version of "
       "MAPI."},
      {0x80040112u,
       "MAPI sets up context specific to the current process. Failures may occur on Win16 if the "
       "number of processes exceeds a certain number, or on any system if available memory is "
       "exhausted."},
      {0x8004010Eu, "Not enough system resources were available to complete the operation."},
      {0x80040108u, "system resources are exhausted"},
      {0x80040605u,
       "The profile provider has encountered an error. In a service running under Windows NT "
       "version 3.51, the profile provider must first initialize the registry subtree called "
       "HKEY_CURRENT_USER, this occurs in Step 2. This process is subject to additional failures, "
       "including lack of access rights to the registry."},
      {0x80040111u,
       "The logon did not succeed, either because one or more of the parameters were invalid or "
       "because there were too many sessions open already."},
      {0x80040401u,
       "MAPI serializes all logons through a mutex. This is returned if the MAPI_TIMEOUT_SHORT "
       "flag was set and another thread held the mutex."},
      {0x80040113u,
       "The user canceled the operation, typically by clicking the Cancel button in a dialog "
       "box."},
      {0x00040203u,
       "The call succeeded, but there is no primary identity for the session. When this warning "
       "is returned, the call should be handled as successful."},
      {0x00000010u,
       "Requests that the message store be opened with the maximum network permissions allowed "
       "for the user and the maximum client application access. For example, if the client has "
       "read/write access, the message store should be opened with read/write access; if the "
       "client has read-only access, the message store should be opened with read-only access. "},
      {0x00000008u,
       "Allows OpenMsgStore to return successfully, possibly before the message store is fully "
       "accessible to the calling client. If the message store is not accessible, making a "
       "subsequent object call can result in an error. "},
      {0x80070005u,
       "An attempt was made to access a message store for which the user has insufficient "
       "permissions."},
      {0x8004010Fu, "The message store indicated by EntryID does not exist."},
      {0x8004011Eu, "The server is not configured to support the client's code page."},
      {0x8004011Fu, "The server is not configured to support the client's locale information."},
      {0x00040380u,
       "The call succeeded, but the message store provider has error information available. When "
       "this warning is returned, the call should be handled as successful"},
      {0x80040403u,
       "The number of rows in the table is larger than the number passed for the crowsMax "
       "parameter."},
      {0x8007000Eu, "There wasn't enough memory to complete the operation."},
      {0x80040119u, "MAPI extended error."},
  };
  for (const Row& row : kRows) {
    if (static_cast<std::uint32_t>(code) == row.code) return row.text;
  }
  return "Error come from the OLE function CoInitialize.";
}

void TMAPIFunc::LogMapiError(HRESULT code, const char* operation) {
  std::string line = MapiErrorText(code);
  line += '\t';
  line += operation;
  mail::LogError(line);
}

bool TMAPIFunc::CanReadMessage(const std::string& entryId, const std::string& storeId) {
  return HasSessionOrLogon() && SelectMsgStore(storeId) && ValidateMsgEntryID(entryId);
}

// ---- Message reads -------------------------------------------------------------

void TMAPIFunc::GetTransportHeaders(const std::string& entryId, const std::string& storeId,
                                    std::string& out) {
  ReadMsgProp(PR_TRANSPORT_MESSAGE_HEADERS, entryId, storeId, out);
}
void TMAPIFunc::GetSubject(const std::string& entryId, const std::string& storeId,
                           std::string& out) {
  ReadMsgProp(PR_SUBJECT, entryId, storeId, out);
}
void TMAPIFunc::GetSenderName(const std::string& entryId, const std::string& storeId,
                              std::string& out) {
  ReadMsgProp(PR_SENDER_NAME, entryId, storeId, out);
}
void TMAPIFunc::GetSenderEmail(const std::string& entryId, const std::string& storeId,
                               std::string& out) {
  ReadMsgProp(PR_SENDER_EMAIL_ADDRESS, entryId, storeId, out);
}
void TMAPIFunc::GetBody(const std::string& entryId, const std::string& storeId,
                        std::string& out) {
  ReadMsgProp(PR_BODY, entryId, storeId, out);
}

bool TMAPIFunc::ReadMsgProp(ULONG tag, const std::string& entryId, const std::string& storeId,
                            std::string& out) {
  // A failed read must not leave the previous mail's text in place.
  out.clear();
  if (!CanReadMessage(entryId, storeId)) return false;
  return ReadMsgText(currentStore_, tag, currentEntryId_, out);
}

bool TMAPIFunc::ReadMsgText(IMsgStore* store, ULONG tag, const std::string& entryIdBytes,
                            std::string& out) {
  out.clear();
  Held<IMessage> message;
  Held<IUnknown> streamObject;
  Held<IStream> stream;
  MapiBuffer<SPropValue> prop;
  try {
    if (!OpenEntryAs(store, entryIdBytes, MAPI_BEST_ACCESS, IID_IMessage,
                     reinterpret_cast<void**>(&message.p), "MAPI - ReadMsgText - OpenEntry")) {
      return false;
    }
    HRESULT hr = HrGetOneProp(message.p, tag, &prop.p);
    if (SUCCEEDED(hr) && prop.p != nullptr && prop.p->ulPropTag == tag) {
      const char* text = prop.p->Value.lpszA;
      if (text != nullptr) out = text;
    } else if (hr == MAPI_E_NOT_FOUND) {
      // A property the mail does not have is normal.
    } else if (hr == E_OUTOFMEMORY) {
      // Too large for one buffer: read it as a stream.
      hr = message.p->OpenProperty(tag, &IID_IStream, 0, 0, &streamObject.p);
      if (FAILED(hr) || streamObject.p == nullptr ||
          FAILED(streamObject.p->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream.p)))) {
        LogMapiError(FAILED(hr) ? hr : MAPI_E_INTERFACE_NOT_SUPPORTED,
                     "MAPI - ReadMsgText - OpenProperty");
      } else {
        std::string bytes;
        hr = ReadWholeStream(stream.p, 2047, bytes);
        if (FAILED(hr)) {
          LogMapiError(hr, "MAPI - ReadMsgText");
        } else {
          AssignText(out, bytes.data(), bytes.size());
        }
      }
    } else {
      LogMapiError(FAILED(hr) ? hr : MAPI_E_NOT_FOUND, "MAPI - ReadMsgText");
    }
  } catch (...) {
    out.clear();
    LogError("ReadMsgText - Exception Error Raise....");
    return false;
  }
  return true;
}

void TMAPIFunc::GetRTFBody(const std::string& entryId, const std::string& storeId,
                           std::string& out) {
  out.clear();
  if (!CanReadMessage(entryId, storeId)) return;
  ReadRTFMsgText(currentStore_, PR_RTF_COMPRESSED, currentEntryId_, out);
}

void TMAPIFunc::ReadRTFMsgText(IMsgStore* store, ULONG tag, const std::string& entryIdBytes,
                               std::string& out) {
  out.clear();
  Held<IMessage> message;
  Held<IUnknown> compressedObject;
  Held<IStream> compressed;
  Held<IStream> plain;
  try {
    if (!OpenEntryAs(store, entryIdBytes, MAPI_BEST_ACCESS, IID_IMessage,
                     reinterpret_cast<void**>(&message.p), "MAPI - ReadRTFMsgText - OpenEntry")) {
      return;
    }
    HRESULT hr = message.p->OpenProperty(tag, &IID_IStream, 0, 0, &compressedObject.p);
    if (hr == MAPI_E_NOT_FOUND) return;  // a mail without a rich-text body
    if (FAILED(hr) || compressedObject.p == nullptr ||
        FAILED(compressedObject.p->QueryInterface(IID_IStream,
                                                  reinterpret_cast<void**>(&compressed.p)))) {
      LogMapiError(FAILED(hr) ? hr : MAPI_E_INTERFACE_NOT_SUPPORTED,
                   "MAPI - ReadRTFMsgText - OpenProperty");
      return;
    }
    hr = WrapCompressedRTFStream(compressed.p, 0, &plain.p);
    Release(compressed.p);
    Release(compressedObject.p);
    if (FAILED(hr) || plain.p == nullptr) {
      plain.p = nullptr;
      LogMapiError(FAILED(hr) ? hr : MAPI_E_CORRUPT_DATA, "MAPI - ReadRTFMsgText - UnCompressRTF");
      return;
    }
    std::string bytes;
    hr = ReadWholeStream(plain.p, 16384, bytes);
    if (FAILED(hr)) {
      LogMapiError(hr, "MAPI - ReadRTFMsgText - UnCompressRTF");
      return;
    }
    AssignText(out, bytes.data(), bytes.size());
  } catch (...) {
    out.clear();
    LogError("ReadRTFMsgText - Exception Error Raise....");
  }
}

// ---- Address book ---------------------------------------------------------------

bool TMAPIFunc::OpenAddressBook() {
  if (!HasSessionOrLogon()) return false;
  HRESULT hr = session_->OpenAddressBook(0, nullptr, AB_NO_DIALOG, &addressBook_);
  if (FAILED(hr)) {
    addressBook_ = nullptr;
    LogMapiError(hr, "MAPI - Open Address Book");
    return false;
  }
  pabEntryId_.clear();
  ULONG size = 0;
  MapiBuffer<ENTRYID> pab;
  hr = addressBook_->GetPAB(&size, &pab.p);
  if (FAILED(hr) || pab.p == nullptr) {
    LogMapiError(FAILED(hr) ? hr : MAPI_E_NOT_FOUND, "MAPI - Get Address Book Pointer");
    return false;
  }
  pabEntryId_.assign(reinterpret_cast<const char*>(pab.p), size);
  return true;
}

bool TMAPIFunc::IsAddressBookContact(const std::string& address) {
  if (addressBook_ == nullptr || pabEntryId_.empty()) {
    Release(addressBook_);
    if (!OpenAddressBook()) return false;
  }
  Held<IUnknown> entry;
  Held<IABContainer> container;
  Held<IMAPITable> table;
  RowSet rows;
  ULONG type = 0;
  HRESULT hr = addressBook_->OpenEntry(static_cast<ULONG>(pabEntryId_.size()),
                                       AsEntryId(pabEntryId_), nullptr, MAPI_BEST_ACCESS, &type,
                                       &entry.p);
  if (FAILED(hr) || entry.p == nullptr ||
      FAILED(entry.p->QueryInterface(IID_IABContainer, reinterpret_cast<void**>(&container.p)))) {
    LogMapiError(FAILED(hr) ? hr : MAPI_E_INTERFACE_NOT_SUPPORTED,
                 "MAPI - Address Book Open Entry");
    return false;
  }
  hr = container.p->GetContentsTable(0, &table.p);
  if (FAILED(hr)) {
    table.p = nullptr;
    LogMapiError(hr, "MAPI - Address Book Get Table");
    return false;
  }
  SizedSPropTagArray(2, columns) = {2, {PR_ADDRTYPE, PR_EMAIL_ADDRESS}};
  hr = HrQueryAllRows(table.p, reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0,
                      &rows.p);
  if (FAILED(hr)) {
    LogMapiError(hr, "MAPI - Address Book Browse Table Contents");
    return false;
  }
  if (rows.p == nullptr) return false;
  for (ULONG i = 0; i < rows.p->cRows; ++i) {
    const SRow& row = rows.p->aRow[i];
    if (row.cValues < 2 || row.lpProps == nullptr) continue;
    const char* addrType = StringValue(row.lpProps[0], PR_ADDRTYPE);
    const char* email = StringValue(row.lpProps[1], PR_EMAIL_ADDRESS);
    if (addrType != nullptr && email != nullptr && std::strcmp(addrType, "SMTP") == 0 &&
        address == email) {
      return true;
    }
  }
  return false;
}

// ---- Writes, display and folders --------------------------------------------------

void TMAPIFunc::DeleteAttachments(const std::string& entryId, const std::string& storeId) {
  if (!CanReadMessage(entryId, storeId)) return;
  Held<IMessage> message;
  Held<IMAPITable> table;
  RowSet rows;
  if (!OpenEntryAs(currentStore_, currentEntryId_, MAPI_MODIFY | MAPI_BEST_ACCESS, IID_IMessage,
                   reinterpret_cast<void**>(&message.p), "MAPI - Delete Attachment - OpenEntry")) {
    return;
  }
  HRESULT hr = message.p->GetAttachmentTable(0, &table.p);
  if (FAILED(hr)) {
    table.p = nullptr;
    LogMapiError(hr, "MAPI - Delete Attachment -  Get Table Pointer");
    return;
  }
  SizedSPropTagArray(1, columns) = {1, {PR_ATTACH_NUM}};
  hr = HrQueryAllRows(table.p, reinterpret_cast<LPSPropTagArray>(&columns), nullptr, nullptr, 0,
                      &rows.p);
  if (FAILED(hr)) {
    LogMapiError(hr, "MAPI - Delete Attachment -  Browse Table Contents");
    return;
  }
  ULONG count = rows.p != nullptr ? rows.p->cRows : 0;
  for (ULONG i = 0; i < count; ++i) {
    const SRow& row = rows.p->aRow[i];
    if (row.cValues < 1 || row.lpProps == nullptr || row.lpProps[0].ulPropTag != PR_ATTACH_NUM) {
      LogMapiError(MAPI_E_NOT_FOUND, "MAPI - Delete Attachment");
      return;
    }
    hr = message.p->DeleteAttach(row.lpProps[0].Value.ul, 0, nullptr, 0);
    if (FAILED(hr)) {
      LogMapiError(hr, "MAPI - Delete Attachment");
      return;
    }
  }
  hr = message.p->SaveChanges(MAPI_DEFERRED_ERRORS);
  if (FAILED(hr)) LogMapiError(hr, "MAPI - Delete Attachment - Save Changes");
}

bool TMAPIFunc::OpenMessage(const std::string& entryId, IMessage** message) {
  *message = nullptr;
  if (currentStore_ == nullptr || !ValidateMsgEntryID(entryId)) return false;
  if (!OpenEntryAs(currentStore_, currentEntryId_, MAPI_MODIFY | MAPI_BEST_ACCESS, IID_IMessage,
                   reinterpret_cast<void**>(message), "MAPI - Display Mail Message - Get Message Pointer")) {
    return false;
  }
  return true;
}

void TMAPIFunc::DisplayMailMessage(const std::string& storeId, const std::string& entryId) {
  if (!HasSessionOrLogon() || !SelectMsgStore(storeId)) return;
  Held<IMessage> message;
  if (!OpenMessage(entryId, &message.p)) return;
  ULONG token = 0;
  HRESULT hr = session_->PrepareForm(nullptr, message.p, &token);
  if (FAILED(hr)) {
    LogMapiError(hr, "MAPI - Display Mail Message - Prepare Form");
    return;
  }
  char messageClass[] = "IPM.Note.MyMessage";
  hr = session_->ShowForm(0, currentStore_, nullptr, nullptr, token, nullptr, MAPI_NEW_MESSAGE, 0,
                          MSGFLAG_READ, MAPI_ACCESS_MODIFY | MAPI_ACCESS_DELETE, messageClass);
  if (FAILED(hr)) LogMapiError(hr, "MAPI - Display Mail Message - Show Form");
}

void TMAPIFunc::GetFolderEntryID(const std::string& entryId, const std::string& storeId,
                                 std::string& out) {
  out.clear();
  try {
    if (!CanReadMessage(entryId, storeId)) return;
    Held<IMessage> message;
    if (!OpenEntryAs(currentStore_, currentEntryId_, MAPI_BEST_ACCESS, IID_IMessage,
                     reinterpret_cast<void**>(&message.p), "MAPI - GetFolderEntryID - OpenEntry")) {
      return;
    }
    SizedSPropTagArray(1, columns) = {1, {PR_PARENT_ENTRYID}};
    ULONG count = 0;
    MapiBuffer<SPropValue> props;
    HRESULT hr = message.p->GetProps(reinterpret_cast<LPSPropTagArray>(&columns), 0, &count, &props.p);
    if (FAILED(hr) || props.p == nullptr || count == 0 ||
        props.p[0].ulPropTag != PR_PARENT_ENTRYID) {
      LogMapiError(FAILED(hr) ? hr : MAPI_E_NOT_FOUND, "MAPI - GetFolderEntryID - Get Property");
      return;
    }
    out = HexOf(props.p[0].Value.bin.lpb, props.p[0].Value.bin.cb);
  } catch (...) {
    out.clear();
    LogError("GetFolderEntryID - Exception Error Raise....");
  }
}

bool TMAPIFunc::OpenFolder(const std::string& folderEntryId, IMAPIFolder** folder) {
  *folder = nullptr;
  if (currentStore_ == nullptr) return false;
  std::string bytes;
  if (!HexToBytes(folderEntryId, bytes)) {
    ShowInvalidId(folderEntryId, "Invalid FolderID");
    return false;
  }
  if (!OpenEntryAs(currentStore_, bytes, MAPI_BEST_ACCESS, IID_IMAPIFolder,
                   reinterpret_cast<void**>(folder), "MAPI - Get Folder Pointer")) {
    return false;
  }
  return true;
}

void TMAPIFunc::GetFolderPath(const std::string& folderEntryId, const std::string& storeId,
                              std::string& out) {
  out.clear();
  try {
    if (!HasSessionOrLogon() || !SelectMsgStore(storeId)) return;
    FolderPathOf(folderEntryId, storeId, out, 0);
  } catch (...) {
    out.clear();
    LogError("GetFolderPath - Exception Error Raise....");
  }
}

void TMAPIFunc::FolderPathOf(const std::string& folderEntryId, const std::string& storeId,
                             std::string& out, int depth) {
  out.clear();
  // A store whose root has a name, or a loop of parents, must still end.
  if (depth > 64) return;
  Held<IMAPIFolder> folder;
  if (!OpenFolder(folderEntryId, &folder.p)) return;
  MapiBuffer<SPropValue> name;
  HRESULT hr = HrGetOneProp(folder.p, PR_DISPLAY_NAME, &name.p);
  if (FAILED(hr) || name.p == nullptr || StringValue(*name.p, PR_DISPLAY_NAME) == nullptr) {
    LogMapiError(FAILED(hr) ? hr : MAPI_E_NOT_FOUND, "MAPI - GetFolderPath - Get Display Name");
    return;
  }
  std::string displayName = name.p->Value.lpszA;
  if (displayName.empty()) return;  // the store's root folder
  MapiBuffer<SPropValue> parent;
  hr = HrGetOneProp(folder.p, PR_PARENT_ENTRYID, &parent.p);
  if (FAILED(hr) || parent.p == nullptr || parent.p->ulPropTag != PR_PARENT_ENTRYID) {
    LogMapiError(FAILED(hr) ? hr : MAPI_E_NOT_FOUND, "MAPI - GetFolderPath - Get Parent Entry ID");
    return;
  }
  std::string parentHex = HexOf(parent.p->Value.bin.lpb, parent.p->Value.bin.cb);
  std::string parentPath;
  if (parentHex != folderEntryId) FolderPathOf(parentHex, storeId, parentPath, depth + 1);
  if (parentPath.empty()) {
    out = displayName.size() > 7 ? displayName.substr(7) : std::string();
  } else {
    out = parentPath + "\\" + displayName;
  }
}
