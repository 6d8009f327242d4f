// One Extended-MAPI session of the add-in, used only on the thread that made
// it. Besides logging on it caches the open store (by StoreID) and the bytes
// of the message EntryID last converted, since one mail's document needs
// several reads of the same message.
//
// The first session of the process made on the user-interface thread reads
// the profile name and registers the new-mail notification; it holds the
// first-session flag until its destruction.
//
// Mails are named by their EntryID and StoreID as hexadecimal texts. Reads
// never fail loudly: a failure is logged and gives an empty text or false.
#pragma once

#include <string>

#include "platform/mapi/mapi.h"

// 1 while a session holds the profile read and the new-mail registration.
extern int g_MapiSessionCount;
// The current MAPI profile's name; empty until the first session reads it.
extern std::string g_ProfileName;

// The callback the first session registers for new mail, set by the new-mail
// pipeline before the first session is made. Without one nothing is registered.
void SetNewMailAdviseCallback(LPNOTIFCALLBACK callback);

class TMAPIFunc {
 public:
  TMAPIFunc();
  ~TMAPIFunc();
  TMAPIFunc(const TMAPIFunc&) = delete;
  TMAPIFunc& operator=(const TMAPIFunc&) = delete;

  bool Logon();
  bool GetUserProfile();
  bool HrOpenDefaultStore();
  bool SinkNewMailEvent();
  bool ValidateMsgEntryID(const std::string& entryIdHex);
  bool SelectMsgStore(const std::string& storeIdHex);
  bool GetMsgStorePointer(const std::string& storeIdHex);

  static const char* MapiErrorText(HRESULT code);
  static void LogMapiError(HRESULT code, const char* operation);

  // Text properties of a message; out becomes empty whenever the read fails.
  void GetTransportHeaders(const std::string& entryId, const std::string& storeId,
                           std::string& out);
  void GetSubject(const std::string& entryId, const std::string& storeId, std::string& out);
  void GetSenderName(const std::string& entryId, const std::string& storeId, std::string& out);
  void GetSenderEmail(const std::string& entryId, const std::string& storeId, std::string& out);
  void GetBody(const std::string& entryId, const std::string& storeId, std::string& out);
  // False when the message could not be reached (read gate or opening failed);
  // a property the message lacks is an empty text and true.
  bool ReadMsgProp(ULONG tag, const std::string& entryId, const std::string& storeId,
                   std::string& out);
  bool ReadMsgText(IMsgStore* store, ULONG tag, const std::string& entryIdBytes,
                   std::string& out);

  // The decompressed rich-text body.
  void GetRTFBody(const std::string& entryId, const std::string& storeId, std::string& out);
  void ReadRTFMsgText(IMsgStore* store, ULONG tag, const std::string& entryIdBytes,
                      std::string& out);

  // Whether the personal address book holds an SMTP entry with exactly this address.
  bool IsAddressBookContact(const std::string& address);
  bool OpenAddressBook();

  void DeleteAttachments(const std::string& entryId, const std::string& storeId);
  bool OpenMessage(const std::string& entryId, IMessage** message);
  // StoreID first, unlike the other calls.
  void DisplayMailMessage(const std::string& storeId, const std::string& entryId);

  // The hexadecimal EntryID of a message's folder.
  void GetFolderEntryID(const std::string& entryId, const std::string& storeId, std::string& out);
  // The folder's path below the store, e.g. Personal Folders\Inbox.
  void GetFolderPath(const std::string& folderEntryId, const std::string& storeId,
                     std::string& out);
  bool OpenFolder(const std::string& folderEntryId, IMAPIFolder** folder);

  // Whether a message read of this mail can start: session, store, EntryID.
  bool CanReadMessage(const std::string& entryId, const std::string& storeId);

 private:
  bool HasSessionOrLogon();
  void FolderPathOf(const std::string& folderEntryId, const std::string& storeId,
                    std::string& out, int depth);

  IMAPIAdviseSink* adviseSink_ = nullptr;
  IMsgStore* defaultStore_ = nullptr;
  IMsgStore* currentStore_ = nullptr;
  IAddrBook* addressBook_ = nullptr;
  IMAPISession* session_ = nullptr;
  std::string defaultStoreIdHex_;
  std::string currentStoreIdHex_;
  std::string currentEntryIdHex_;
  std::string pabEntryId_;      // bytes
  std::string currentEntryId_;  // bytes of currentEntryIdHex_
  ULONG adviseConnection_ = 0;
  bool initialized_ = false;    // MAPIInitialize is balanced in the destructor
  bool firstSession_ = false;   // this session took g_MapiSessionCount
};
