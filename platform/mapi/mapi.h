// Extended MAPI over the mail store: the calls, properties and objects the
// add-in uses. A session sees the stores of the current mail profile
// (platform/store/profile.h); messages, folders and the address book are
// views of the maildir store and of the profile's vCard file.
//
// Threads: each thread uses its own session and the objects it opened from
// it. New-mail notifications arrive on the user-interface thread (the store
// posts them with win::PostUiTask). Every call asks the fault hook of
// platform/store/fault.h under its own name ("MAPILogonEx", "OpenEntry",
// "GetProps", ...) and fails with the hook's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/com/com.h"
#include "platform/mapi/stream.h"

using FLAGS = ULONG;
using ULONG_PTR = std::uintptr_t;
using LPBYTE = BYTE*;
using LPTSTR = char*;
using LPCIID = const IID*;
using BOOKMARK = ULONG_PTR;

// ---- Result codes -------------------------------------------------------------

inline constexpr HRESULT MAPI_E_CALL_FAILED = E_FAIL;
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_MEMORY = E_OUTOFMEMORY;
inline constexpr HRESULT MAPI_E_INVALID_PARAMETER = E_INVALIDARG;
inline constexpr HRESULT MAPI_E_INTERFACE_NOT_SUPPORTED = E_NOINTERFACE;
inline constexpr HRESULT MAPI_E_NO_ACCESS = E_ACCESSDENIED;
inline constexpr HRESULT MAPI_E_NO_SUPPORT = MakeHresult(0x80040102u);
inline constexpr HRESULT MAPI_E_UNKNOWN_FLAGS = MakeHresult(0x80040106u);
inline constexpr HRESULT MAPI_E_INVALID_ENTRYID = MakeHresult(0x80040107u);
inline constexpr HRESULT MAPI_E_INVALID_OBJECT = MakeHresult(0x80040108u);
inline constexpr HRESULT MAPI_E_OBJECT_DELETED = MakeHresult(0x8004010Au);
inline constexpr HRESULT MAPI_E_NOT_ENOUGH_RESOURCES = MakeHresult(0x8004010Eu);
inline constexpr HRESULT MAPI_E_NOT_FOUND = MakeHresult(0x8004010Fu);
inline constexpr HRESULT MAPI_E_VERSION = MakeHresult(0x80040110u);
inline constexpr HRESULT MAPI_E_LOGON_FAILED = MakeHresult(0x80040111u);
inline constexpr HRESULT MAPI_E_SESSION_LIMIT = MakeHresult(0x80040112u);
inline constexpr HRESULT MAPI_E_USER_CANCEL = MakeHresult(0x80040113u);
inline constexpr HRESULT MAPI_E_DISK_ERROR = MakeHresult(0x80040116u);
inline constexpr HRESULT MAPI_E_TOO_COMPLEX = MakeHresult(0x80040117u);
inline constexpr HRESULT MAPI_E_BAD_COLUMN = MakeHresult(0x80040118u);
inline constexpr HRESULT MAPI_E_EXTENDED_ERROR = MakeHresult(0x80040119u);
inline constexpr HRESULT MAPI_E_CORRUPT_DATA = MakeHresult(0x8004011Bu);
inline constexpr HRESULT MAPI_E_UNKNOWN_CPID = MakeHresult(0x8004011Eu);
inline constexpr HRESULT MAPI_E_UNKNOWN_LCID = MakeHresult(0x8004011Fu);
inline constexpr HRESULT MAPI_E_TIMEOUT = MakeHresult(0x80040401u);
inline constexpr HRESULT MAPI_E_TABLE_TOO_BIG = MakeHresult(0x80040403u);
inline constexpr HRESULT MAPI_E_NOT_INITIALIZED = MakeHresult(0x80040605u);
inline constexpr HRESULT MAPI_W_NO_SERVICE = MakeHresult(0x00040203u);
inline constexpr HRESULT MAPI_W_ERRORS_RETURNED = MakeHresult(0x00040380u);

// ---- Flags and constants ------------------------------------------------------

inline constexpr ULONG MAPI_LOGON_UI = 0x1;
inline constexpr ULONG MAPI_NEW_SESSION = 0x2;
inline constexpr ULONG MAPI_EXTENDED = 0x20;
inline constexpr ULONG MAPI_FORCE_DOWNLOAD = 0x1000;
inline constexpr ULONG MAPI_MODIFY = 0x1;
inline constexpr ULONG MAPI_CREATE = 0x2;
inline constexpr ULONG MAPI_DEFERRED_ERRORS = 0x8;
inline constexpr ULONG MAPI_BEST_ACCESS = 0x10;
inline constexpr ULONG MDB_WRITE = 0x4;
inline constexpr ULONG MDB_NO_MAIL = 0x80;
inline constexpr ULONG AB_NO_DIALOG = 0x1;
inline constexpr ULONG MAPI_NEW_MESSAGE = 0x2;
inline constexpr ULONG MSGFLAG_READ = 0x1;
inline constexpr ULONG MSGFLAG_UNSENT = 0x8;
inline constexpr ULONG MSGFLAG_HASATTACH = 0x10;
inline constexpr ULONG MAPI_ACCESS_MODIFY = 0x1;
inline constexpr ULONG MAPI_ACCESS_READ = 0x2;
inline constexpr ULONG MAPI_ACCESS_DELETE = 0x4;

inline constexpr ULONG MAPI_STORE = 1;
inline constexpr ULONG MAPI_ADDRBOOK = 2;
inline constexpr ULONG MAPI_FOLDER = 3;
inline constexpr ULONG MAPI_ABCONT = 4;
inline constexpr ULONG MAPI_MESSAGE = 5;
inline constexpr ULONG MAPI_MAILUSER = 6;

inline constexpr ULONG MAPI_SUBSYSTEM = 39;
inline constexpr ULONG MAPI_STORE_PROVIDER = 33;
inline constexpr ULONG MAPI_AB_PROVIDER = 34;

inline constexpr ULONG fnevNewMail = 0x2;

inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;
inline constexpr ULONG DIR_BACKWARD = 0x1;

// ---- Properties ---------------------------------------------------------------

inline constexpr ULONG PT_UNSPECIFIED = 0x0000;
inline constexpr ULONG PT_NULL = 0x0001;
inline constexpr ULONG PT_I2 = 0x0002;
inline constexpr ULONG PT_LONG = 0x0003;
inline constexpr ULONG PT_ERROR = 0x000A;
inline constexpr ULONG PT_BOOLEAN = 0x000B;
inline constexpr ULONG PT_I8 = 0x0014;
inline constexpr ULONG PT_STRING8 = 0x001E;
inline constexpr ULONG PT_UNICODE = 0x001F;
inline constexpr ULONG PT_SYSTIME = 0x0040;
inline constexpr ULONG PT_BINARY = 0x0102;

inline constexpr ULONG PROP_TAG(ULONG type, ULONG id) { return (id << 16) | type; }
inline constexpr ULONG PROP_TYPE(ULONG tag) { return tag & 0xFFFF; }
inline constexpr ULONG PROP_ID(ULONG tag) { return tag >> 16; }
inline constexpr ULONG CHANGE_PROP_TYPE(ULONG tag, ULONG type) { return (tag & 0xFFFF0000u) | type; }

inline constexpr ULONG PR_TRANSPORT_MESSAGE_HEADERS = 0x007D001E;
inline constexpr ULONG PR_MESSAGE_CLASS = 0x001A001E;
inline constexpr ULONG PR_SUBJECT = 0x0037001E;
inline constexpr ULONG PR_SENDER_NAME = 0x0C1A001E;
inline constexpr ULONG PR_SENDER_EMAIL_ADDRESS = 0x0C1F001E;
inline constexpr ULONG PR_MESSAGE_DELIVERY_TIME = 0x0E060040;
inline constexpr ULONG PR_MESSAGE_FLAGS = 0x0E070003;
inline constexpr ULONG PR_MESSAGE_SIZE = 0x0E080003;
inline constexpr ULONG PR_PARENT_ENTRYID = 0x0E090102;
inline constexpr ULONG PR_HASATTACH = 0x0E1B000B;
inline constexpr ULONG PR_ATTACH_NUM = 0x0E210003;
inline constexpr ULONG PR_STORE_ENTRYID = 0x0FFB0102;
inline constexpr ULONG PR_OBJECT_TYPE = 0x0FFE0003;
inline constexpr ULONG PR_ENTRYID = 0x0FFF0102;
inline constexpr ULONG PR_BODY = 0x1000001E;
inline constexpr ULONG PR_RTF_COMPRESSED = 0x10090102;
inline constexpr ULONG PR_DISPLAY_NAME = 0x3001001E;
inline constexpr ULONG PR_ADDRTYPE = 0x3002001E;
inline constexpr ULONG PR_EMAIL_ADDRESS = 0x3003001E;
inline constexpr ULONG PR_CREATION_TIME = 0x30070040;
inline constexpr ULONG PR_DEFAULT_STORE = 0x3400000B;
inline constexpr ULONG PR_IPM_SUBTREE_ENTRYID = 0x35E00102;
inline constexpr ULONG PR_CONTENT_COUNT = 0x36020003;
inline constexpr ULONG PR_CONTENT_UNREAD = 0x36030003;
inline constexpr ULONG PR_SUBFOLDERS = 0x360A000B;
inline constexpr ULONG PR_ATTACH_LONG_FILENAME = 0x3707001E;
inline constexpr ULONG PR_ATTACH_MIME_TAG = 0x370E001E;
inline constexpr ULONG PR_RESOURCE_TYPE = 0x3E030003;

// String and binary properties longer than this are not given by GetProps
// (their slot holds MAPI_E_NOT_ENOUGH_MEMORY); read them with OpenProperty.
inline constexpr ULONG kMaxInlinePropertySize = 32768;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct ENTRYID {
  BYTE abFlags[4];
  BYTE ab[1];
};
using LPENTRYID = ENTRYID*;

struct SBinary {
  ULONG cb;
  LPBYTE lpb;
};

union PV {
  short i;
  LONG l;
  ULONG ul;
  unsigned short b;  // PT_BOOLEAN
  LONGLONG li;
  char* lpszA;
  WCHAR* lpszW;
  SBinary bin;
  FILETIME ft;
  SCODE err;
  LONG x;
};

struct SPropValue {
  ULONG ulPropTag;
  ULONG dwAlignPad;
  PV Value;
};
using LPSPropValue = SPropValue*;

struct SPropTagArray {
  ULONG cValues;
  ULONG aulPropTag[1];
};
using LPSPropTagArray = SPropTagArray*;

// A tag array of n tags, laid out as SPropTagArray; pass it cast to LPSPropTagArray.
#define SizedSPropTagArray(n, name) \
  struct _SPropTagArray_##name {    \
    ULONG cValues;                  \
    ULONG aulPropTag[n];            \
  } name

struct SRow {
  ULONG ulAdrEntryPad;
  ULONG cValues;
  LPSPropValue lpProps;
};
using LPSRow = SRow*;

struct SRowSet {
  ULONG cRows;
  SRow aRow[1];
};
using LPSRowSet = SRowSet*;

inline constexpr ULONG RES_AND = 0;
inline constexpr ULONG RES_OR = 1;
inline constexpr ULONG RES_NOT = 2;
inline constexpr ULONG RES_PROPERTY = 4;
inline constexpr ULONG RELOP_LT = 0;
inline constexpr ULONG RELOP_LE = 1;
inline constexpr ULONG RELOP_GT = 2;
inline constexpr ULONG RELOP_GE = 3;
inline constexpr ULONG RELOP_EQ = 4;
inline constexpr ULONG RELOP_NE = 5;

struct SRestriction;
struct SPropertyRestriction {
  ULONG relop;
  ULONG ulPropTag;
  LPSPropValue lpProp;
};
struct SAndRestriction {
  ULONG cRes;
  SRestriction* lpRes;
};
struct SNotRestriction {
  ULONG ulReserved;
  SRestriction* lpRes;
};
struct SRestriction {
  ULONG rt;
  union {
    SAndRestriction resAnd;
    SAndRestriction resOr;
    SNotRestriction resNot;
    SPropertyRestriction resProperty;
  } res;
};
using LPSRestriction = SRestriction*;

struct SSortOrderSet;  // sorting is not offered; pass null
using LPSSortOrderSet = SSortOrderSet*;

struct NEWMAIL_NOTIFICATION {
  ULONG cbEntryID;
  LPENTRYID lpEntryID;
  ULONG cbParentID;
  LPENTRYID lpParentID;
  ULONG ulFlags;
  LPSTR lpszMessageClass;
  ULONG ulMessageFlags;
};

struct NOTIFICATION {
  ULONG ulEventType;
  ULONG ulAlignPad;
  union {
    NEWMAIL_NOTIFICATION newmail;
  } info;
};
using LPNOTIFICATION = NOTIFICATION*;

using NOTIFCALLBACK = LONG(LPVOID context, ULONG count, LPNOTIFICATION notifications);
using LPNOTIFCALLBACK = NOTIFCALLBACK*;

// ---- Interfaces ---------------------------------------------------------------

struct IMAPIProgress;
using LPMAPIPROGRESS = IMAPIProgress*;

struct IMAPIAdviseSink : IUnknown {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D010");
  using Base = IUnknown;
  virtual ULONG OnNotify(ULONG count, LPNOTIFICATION notifications) = 0;
};
using LPMAPIADVISESINK = IMAPIAdviseSink*;

struct IMAPITable : IUnknown {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D011");
  using Base = IUnknown;
  virtual HRESULT SetColumns(LPSPropTagArray columns, ULONG flags) = 0;
  virtual HRESULT Restrict(LPSRestriction restriction, ULONG flags) = 0;
  // Moves the cursor to the first matching row from origin on; MAPI_E_NOT_FOUND when none.
  virtual HRESULT FindRow(LPSRestriction restriction, BOOKMARK origin, ULONG flags) = 0;
  virtual HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet* rows) = 0;
  virtual HRESULT GetRowCount(ULONG flags, ULONG* count) = 0;
  virtual HRESULT SeekRow(BOOKMARK origin, LONG rowCount, LONG* sought) = 0;
};
using LPMAPITABLE = IMAPITable*;

struct IMAPIProp : IUnknown {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D012");
  using Base = IUnknown;
  virtual HRESULT SaveChanges(ULONG flags) = 0;
  // tags null: every property. A property missing or too large has a PT_ERROR
  // slot and the call answers MAPI_W_ERRORS_RETURNED. Free with MAPIFreeBuffer.
  virtual HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG* count,
                           LPSPropValue* props) = 0;
  // A string or binary property as IStream (PR_RTF_COMPRESSED among them).
  virtual HRESULT OpenProperty(ULONG tag, LPCIID iid, ULONG interfaceOptions, ULONG flags,
                               LPUNKNOWN* object) = 0;
};
using LPMAPIPROP = IMAPIProp*;

struct IMAPIContainer : IMAPIProp {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D013");
  using Base = IMAPIProp;
  virtual HRESULT GetContentsTable(ULONG flags, LPMAPITABLE* table) = 0;
  virtual HRESULT GetHierarchyTable(ULONG flags, LPMAPITABLE* table) = 0;
};
using LPMAPICONTAINER = IMAPIContainer*;

struct IMAPIFolder : IMAPIContainer {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D014");
  using Base = IMAPIContainer;
};
using LPMAPIFOLDER = IMAPIFolder*;

struct IABContainer : IMAPIContainer {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D015");
  using Base = IMAPIContainer;
};
using LPABCONT = IABContainer*;

struct IMessage : IMAPIProp {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D016");
  using Base = IMAPIProp;
  // Rows of PR_ATTACH_NUM, PR_ATTACH_LONG_FILENAME, PR_ATTACH_MIME_TAG.
  virtual HRESULT GetAttachmentTable(ULONG flags, LPMAPITABLE* table) = 0;
  // Takes effect at SaveChanges.
  virtual HRESULT DeleteAttach(ULONG attachNum, ULONG_PTR uiParam, LPMAPIPROGRESS progress,
                               ULONG flags) = 0;
};
using LPMESSAGE = IMessage*;

struct IMsgStore : IMAPIProp {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D017");
  using Base = IMAPIProp;
  // Only fnevNewMail on the whole store (no EntryID) is delivered.
  virtual HRESULT Advise(ULONG cbEntryID, LPENTRYID entryId, ULONG eventMask,
                         LPMAPIADVISESINK sink, ULONG* connection) = 0;
  virtual HRESULT Unadvise(ULONG connection) = 0;
  // No EntryID: the store's root folder.
  virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryId, LPCIID iid, ULONG flags,
                            ULONG* objType, LPUNKNOWN* object) = 0;
};
using LPMDB = IMsgStore*;

struct IAddrBook : IMAPIProp {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D018");
  using Base = IMAPIProp;
  virtual HRESULT OpenEntry(ULONG cbEntryID, LPENTRYID entryId, LPCIID iid, ULONG flags,
                            ULONG* objType, LPUNKNOWN* object) = 0;
  // The personal address book's EntryID, allocated with MAPIAllocateBuffer.
  virtual HRESULT GetPAB(ULONG* cbEntryID, LPENTRYID* entryId) = 0;
};
using LPADRBOOK = IAddrBook*;

struct IMAPISession : IUnknown {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D019");
  using Base = IUnknown;
  // Rows: PR_DISPLAY_NAME, PR_ENTRYID, PR_DEFAULT_STORE, one per store of the profile.
  virtual HRESULT GetMsgStoresTable(ULONG flags, LPMAPITABLE* table) = 0;
  virtual HRESULT OpenMsgStore(ULONG_PTR uiParam, ULONG cbEntryID, LPENTRYID entryId, LPCIID iid,
                               ULONG flags, LPMDB* store) = 0;
  virtual HRESULT OpenAddressBook(ULONG_PTR uiParam, LPCIID iid, ULONG flags,
                                  LPADRBOOK* addressBook) = 0;
  // Rows: PR_DISPLAY_NAME, PR_RESOURCE_TYPE; the MAPI_SUBSYSTEM row names the profile.
  virtual HRESULT GetStatusTable(ULONG flags, LPMAPITABLE* table) = 0;
  virtual HRESULT Logoff(ULONG_PTR uiParam, ULONG flags, ULONG reserved) = 0;
  virtual HRESULT PrepareForm(LPCIID iid, LPMESSAGE message, ULONG* token) = 0;
  virtual HRESULT ShowForm(ULONG_PTR uiParam, LPMDB store, LPMAPIFOLDER parent, LPCIID iid,
                           ULONG token, LPMESSAGE sent, ULONG flags, ULONG status,
                           ULONG messageFlags, ULONG access, LPSTR messageClass) = 0;
};
using LPMAPISESSION = IMAPISession*;

inline constexpr IID IID_IMAPIAdviseSink = IMAPIAdviseSink::kIid;
inline constexpr IID IID_IMAPITable = IMAPITable::kIid;
inline constexpr IID IID_IMAPIProp = IMAPIProp::kIid;
inline constexpr IID IID_IMAPIContainer = IMAPIContainer::kIid;
inline constexpr IID IID_IMAPIFolder = IMAPIFolder::kIid;
inline constexpr IID IID_IABContainer = IABContainer::kIid;
inline constexpr IID IID_IMessage = IMessage::kIid;
inline constexpr IID IID_IMsgStore = IMsgStore::kIid;
inline constexpr IID IID_IAddrBook = IAddrBook::kIid;
inline constexpr IID IID_IMAPISession = IMAPISession::kIid;

// ---- Functions ----------------------------------------------------------------

// Initialisation is counted: each MAPIInitialize needs its MAPIUninitialize.
HRESULT MAPIInitialize(LPVOID init);
void MAPIUninitialize();
// MAPI_EXTENDED is required; profile null (or the current profile's name).
HRESULT MAPILogonEx(ULONG_PTR uiParam, LPTSTR profileName, LPTSTR password, FLAGS flags,
                    LPMAPISESSION* session);

SCODE MAPIAllocateBuffer(ULONG size, LPVOID* buffer);
// Memory freed together with `parent`.
SCODE MAPIAllocateMore(ULONG size, LPVOID parent, LPVOID* buffer);
ULONG MAPIFreeBuffer(LPVOID buffer);

HRESULT HrGetOneProp(LPMAPIPROP object, ULONG tag, LPSPropValue* prop);
HRESULT HrQueryAllRows(LPMAPITABLE table, LPSPropTagArray columns, LPSRestriction restriction,
                       LPSSortOrderSet sortOrder, LONG rowsMax, LPSRowSet* rows);
void FreeProws(LPSRowSet rows);
ULONG UlRelease(LPVOID object);
HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK callback, LPVOID context, LPMAPIADVISESINK* sink);

// Two upper-case hexadecimal digits per byte into text, which must hold 2*cb+1 chars.
void HexFromBin(LPBYTE bytes, int cb, LPTSTR text);
// The bytes of a hexadecimal text (either case) into bytes, which must hold
// strlen(text)/2 bytes. An odd length or a non-hexadecimal character gives
// FALSE before a single byte is written.
BOOL FBinFromHex(LPTSTR text, LPBYTE bytes);

// The decompressed text of a compressed rich-text stream (either form);
// MAPI_E_CORRUPT_DATA for a damaged one. flags must be 0 (read only).
HRESULT WrapCompressedRTFStream(LPSTREAM compressed, ULONG flags, LPSTREAM* uncompressed);

namespace mapi {

// What ShowForm was asked to show.
struct FormRequest {
  std::string storeId;  // bytes
  std::string entryId;  // bytes
  std::string messageClass;
};
// The window layer (or a test) shows the form; without a handler requests are only recorded.
void SetFormHandler(std::function<void(const FormRequest&)> handler);
std::vector<FormRequest> ShownForms();
void ClearShownForms();

// True when text is a hexadecimal text of even length that FBinFromHex accepts.
bool IsHexText(const char* text);

}  // namespace mapi
