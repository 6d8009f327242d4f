// The mail client's object model over the mail store: application,
// namespace, folders, items and mail items, explorers with their selection,
// and the events the add-in listens to. Strings cross as BSTRs that the
// caller frees; interfaces are released by the caller. EntryID and StoreID
// are the upper-case hexadecimal texts of the MAPI identifiers.
//
// Every call asks the fault hook of platform/store/fault.h under its
// property or method name ("EntryID", "GetDefaultFolder", "Move", "Count",
// ...) and fails with the hook's answer.
#pragma once

#include "platform/com/com.h"

enum OlDefaultFolders : LONG {
  olFolderDeletedItems = 3,
  olFolderOutbox = 4,
  olFolderSentMail = 5,
  olFolderInbox = 6,
  olFolderCalendar = 9,
  olFolderContacts = 10,
  olFolderJournal = 11,
  olFolderNotes = 12,
  olFolderTasks = 13,
  olFolderDrafts = 16,
};

enum OlObjectClass : LONG {
  olAppointment = 26,
  olMail = 43,
  olReport = 46,
  olMeetingRequest = 53,
};

enum OlItemType : LONG {
  olMailItem = 0,
  olAppointmentItem = 1,
  olContactItem = 2,
  olTaskItem = 3,
  olJournalItem = 4,
  olNoteItem = 5,
};

// Dispatch ids of the events.
inline constexpr DISPID DISPID_ItemAdd = 0xF001;
inline constexpr DISPID DISPID_ExplorerClose = 0xF008;
inline constexpr DISPID DISPID_BeforeItemPaste = 0xFA10;

// Event interfaces, for FindConnectionPoint.
inline constexpr IID DIID_ItemsEvents = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0001");
inline constexpr IID DIID_ExplorerEvents_10 = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0002");

struct MAPIFolder;
struct _Folders;
struct _Items;
struct _NameSpace;
struct _Explorer;
struct _Explorers;
struct _Inspectors;
struct Selection;

struct MAPIFolder : IDispatch {
  static constexpr IID kIid = com::Guid("00063006-0000-0000-C000-000000000046");
  using Base = IDispatch;
  virtual HRESULT get_EntryID(BSTR* id) = 0;
  virtual HRESULT get_StoreID(BSTR* id) = 0;
  virtual HRESULT get_Name(BSTR* name) = 0;
  // "\\" and the top folder's name, then "\" and each folder's name.
  virtual HRESULT get_FolderPath(BSTR* path) = 0;
  // The parent folder; the namespace (no MAPIFolder) for a store's top folder.
  virtual HRESULT get_Parent(IDispatch** parent) = 0;
  virtual HRESULT get_Folders(_Folders** folders) = 0;
  virtual HRESULT get_Items(_Items** items) = 0;
  virtual HRESULT get_DefaultItemType(OlItemType* type) = 0;
};

// The sub-folders of a folder (or the stores' top folders), in name order.
struct _Folders : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0010");
  using Base = IDispatch;
  virtual HRESULT get_Count(LONG* count) = 0;
  // By index from 1, or by name (VT_BSTR).
  virtual HRESULT Item(VARIANT index, MAPIFolder** folder) = 0;
  // Null (S_OK) past the end.
  virtual HRESULT GetFirst(MAPIFolder** folder) = 0;
  virtual HRESULT GetNext(MAPIFolder** folder) = 0;
  // A new sub-folder of the parent's type; the type argument is ignored.
  virtual HRESULT Add(BSTR name, VARIANT type, MAPIFolder** folder) = 0;
};

// A folder's items as they were when the collection was made (the
// collection's own Remove and Sort change it).
struct _Items : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0011");
  using Base = IDispatch;
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT Item(VARIANT index, IDispatch** item) = 0;  // from 1
  virtual HRESULT GetFirst(IDispatch** item) = 0;             // null past the end
  virtual HRESULT GetNext(IDispatch** item) = 0;
  // "[Received]" or "[CreationTime]"; descending missing means ascending.
  virtual HRESULT Sort(BSTR property, VARIANT descending) = 0;
  // Removes the item at the index (from 1) from the folder. As a deleted
  // mail, it goes to Deleted Items (announced there by ItemAdd); an item
  // removed from Deleted Items is gone for good.
  virtual HRESULT Remove(LONG index) = 0;
};

// What every item answers, mail or not.
struct OutlookItem : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0012");
  using Base = IDispatch;
  virtual HRESULT get_Class(OlObjectClass* cls) = 0;
  virtual HRESULT get_EntryID(BSTR* id) = 0;
  virtual HRESULT get_MessageClass(BSTR* cls) = 0;
  virtual HRESULT get_Subject(BSTR* subject) = 0;
  virtual HRESULT get_Size(LONG* size) = 0;
  virtual HRESULT get_ReceivedTime(DATE* time) = 0;  // local time
  virtual HRESULT get_CreationTime(DATE* time) = 0;
  virtual HRESULT get_Parent(IDispatch** folder) = 0;
};

// Only mail items answer it; calendar items, meeting requests and reports do not.
struct _MailItem : OutlookItem {
  static constexpr IID kIid = com::Guid("00063034-0000-0000-C000-000000000046");
  using Base = OutlookItem;
  virtual HRESULT get_SenderName(BSTR* name) = 0;
  virtual HRESULT get_SenderEmailAddress(BSTR* address) = 0;
  virtual HRESULT get_UnRead(VARIANT_BOOL* unread) = 0;
  virtual HRESULT put_UnRead(VARIANT_BOOL unread) = 0;
  // Moves the mail; *moved is the mail in its new folder. This object follows the mail too.
  virtual HRESULT Move(MAPIFolder* destination, IDispatch** moved) = 0;
  virtual HRESULT Save() = 0;
};

struct _NameSpace : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0013");
  using Base = IDispatch;
  virtual HRESULT GetDefaultFolder(OlDefaultFolders folder, MAPIFolder** result) = 0;
  // One top folder per store of the profile, the default store first.
  virtual HRESULT get_Folders(_Folders** folders) = 0;
  // storeId: a VT_BSTR StoreID, or missing for the default store.
  virtual HRESULT GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch** item) = 0;
};

struct Selection : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0014");
  using Base = IDispatch;
  virtual HRESULT get_Count(LONG* count) = 0;
  virtual HRESULT Item(VARIANT index, IDispatch** item) = 0;  // from 1
};

// Fires DIID_ExplorerEvents_10: BeforeItemPaste (clipboard content by
// reference, target folder, Cancel by reference) and Close.
struct _Explorer : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0015");
  using Base = IDispatch;
  virtual HRESULT get_CurrentFolder(MAPIFolder** folder) = 0;
  virtual HRESULT get_Selection(Selection** selection) = 0;
  // The command bars the window layer attached (outlook::SetCommandBars).
  virtual HRESULT get_CommandBars(IDispatch** bars) = 0;
  virtual HRESULT Close() = 0;
};

struct _Explorers : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0016");
  using Base = IDispatch;
  virtual HRESULT get_Count(LONG* count) = 0;
};

struct _Inspectors : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0017");
  using Base = IDispatch;
  virtual HRESULT get_Count(LONG* count) = 0;
};

struct _Application : IDispatch {
  static constexpr IID kIid = com::Guid("5C0E7A20-61D4-4B8E-A3F1-7E2B9C4D0018");
  using Base = IDispatch;
  // Null (S_OK) when no explorer is open.
  virtual HRESULT ActiveExplorer(_Explorer** explorer) = 0;
  // Only "MAPI".
  virtual HRESULT GetNamespace(BSTR type, _NameSpace** ns) = 0;
  virtual HRESULT get_Explorers(_Explorers** explorers) = 0;
  virtual HRESULT get_Inspectors(_Inspectors** inspectors) = 0;
};

inline constexpr IID IID_MAPIFolder = MAPIFolder::kIid;
inline constexpr IID IID__Folders = _Folders::kIid;
inline constexpr IID IID__Items = _Items::kIid;
inline constexpr IID IID_OutlookItem = OutlookItem::kIid;
inline constexpr IID IID__MailItem = _MailItem::kIid;
inline constexpr IID IID__NameSpace = _NameSpace::kIid;
inline constexpr IID IID_Selection = Selection::kIid;
inline constexpr IID IID__Explorer = _Explorer::kIid;
inline constexpr IID IID__Explorers = _Explorers::kIid;
inline constexpr IID IID__Inspectors = _Inspectors::kIid;
inline constexpr IID IID__Application = _Application::kIid;
