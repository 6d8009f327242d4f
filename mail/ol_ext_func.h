// TOLExtFunc: mail items in the mail client's object model. It knows the
// EntryIDs of the nine standard folders that are never ordinary mail folders,
// finds a mail again from what its record says (StoreID, folder path,
// received time, sender name and subject), reclassifies a mail as its last
// records require, moves mails to Deleted Items and counts ordinary mails.
//
// g_OLExtFunc lives on the user-interface thread for the whole connection;
// each training run makes its own for IsDefaultFolder. Everything here reads
// the connection state and, for MAPI reads and the engine, g_SBaseFunc.
#pragma once

#include <cstdint>
#include <string>

#include "mail/record_lookup.h"
#include "platform/com/com.h"
#include "platform/outlook/outlook.h"

class TOLExtFunc {
 public:
  TOLExtFunc();
  ~TOLExtFunc();
  TOLExtFunc(const TOLExtFunc&) = delete;
  TOLExtFunc& operator=(const TOLExtFunc&) = delete;

  void LoadDefaultFolders();
  // Exact, case-sensitive comparison with the nine standard folders' EntryIDs.
  bool IsDefaultFolder(const WCHAR* entryId) const;

  // The folder at path (names below root joined by backslashes); *out stays
  // null when some level has no such folder.
  void GetWorkingFolder(MAPIFolder* root, const std::string& path, MAPIFolder** out);
  // The folder of a record's path in the default store.
  bool SeekMailFolder(MAPIFolder** out, const std::string& storeId, const std::string& folderPath);
  // The mail of a record in the folder: bisection by received time, then the
  // neighbours with the same time, matched by sender name and subject.
  bool GetMsgEntryID(_MailItem** out, MAPIFolder* folder, const std::string& storeId,
                     const std::string& receivedTime, const std::string& senderName,
                     const std::string& subject);
  bool BreadthLeftSearch(_MailItem** out, _Items* items, LONG mid, const std::string& storeId,
                         const std::string& senderName, const std::string& subject,
                         double receivedTime);
  bool BreadthRightSearch(_MailItem** out, _Items* items, LONG mid, const std::string& storeId,
                          const std::string& senderName, const std::string& subject,
                          double receivedTime);
  bool GetMessageID(std::string& entryId, const std::string& storeId,
                    const std::string& folderPath, const std::string& receivedTime,
                    const std::string& senderName, const std::string& subject);

  // Relearns the mail as its entry and last codes require and writes the
  // correction record; false when no base is open (nothing done then).
  // folderEntryId: the mail's current folder, or null. recordEntryId: the
  // EntryID the record carries when not entryId (see WriteRecord).
  bool ReClassifies(bool isSpam, const WCHAR* targetPath, const WCHAR* entryId,
                    const WCHAR* storeId, double receivedTime, const WCHAR* recordStoreId,
                    double creationTime, const std::string& entryCode,
                    const std::string& lastCode, const WCHAR* folderEntryId,
                    const WCHAR* recordEntryId = nullptr);
  // Where a mail being corrected is after its move: its folder and its item there.
  struct MailPlace {
    com::ComPtr<_MailItem> mail;
    com::ComPtr<MAPIFolder> folder;
  };
  // Moves a mail being corrected from its folder `from` to target. A failed
  // move (or no target) is traced, logged as moveFailedText, and leaves the
  // mail where it was.
  MailPlace MoveForCorrection(_MailItem* mail, MAPIFolder* from, MAPIFolder* target,
                              const char* moveFailedText);
  // ReClassifies the mail where it now is: read there by its EntryID, recorded
  // with that folder's path and StoreID and with recordEntryId, the EntryID it
  // was corrected under.
  bool ReClassifiesWhereItIs(bool isSpam, const MailPlace& place, double receivedTime,
                             double creationTime, const std::string& entryCode,
                             const std::string& lastCode, const WCHAR* folderEntryId,
                             const WCHAR* recordEntryId);
  // The graph's reclassification: find, move, relearn, record where the mail
  // now is (a failed move is logged and the mail recorded where it stayed).
  // True when found.
  bool GraphReClassifies(const std::string& storeId, const std::string& folderPath,
                         const std::string& receivedTime, const std::string& senderName,
                         const std::string& subject, bool isSpam);
  // The graph's deletion: find, move to Deleted Items, record "RL". True when found.
  bool MoveItemToDelFolder(const std::string& storeId, const std::string& folderPath,
                           const std::string& receivedTime, const std::string& senderName,
                           const std::string& subject);

  // The record log, read while its writer may append.
  bool OpenLogFile();
  void CloseLogFile();
  bool ReadRecordAt(std::size_t count, std::int64_t offset, char* buffer);
  // The mail's last code and entry code, empty when unknown. Opens the log
  // when it is not open and leaves it open for the next call.
  void FindLastRecord(const std::string& senderName, const std::string& subject,
                      const std::string& receivedTime, std::string& entryCode,
                      std::string& lastCode);

  // Mails in the default store's ordinary folders, exact up to 100.
  void GetNonSpamItemCount(int& count);
  void ProcessFolder(MAPIFolder* folder, int& count);

  // "RS" for spam, "RN" otherwise (with the letter R).
  static void MakeClassCode(std::string& code, bool isSpam, char letter = 'R');

 private:
  bool FetchDeletedItems();
  bool IsTheMail(_MailItem* item, const std::string& storeId, const std::string& senderName,
                 const std::string& subject);

  MAPIFolder* deletedItems_ = nullptr;
  RecordLogFile logStream_;
  std::u16string deletedItemsId_;
  std::u16string outboxId_;
  std::u16string sentMailId_;
  std::u16string calendarId_;
  std::u16string contactsId_;
  std::u16string journalId_;
  std::u16string notesId_;
  std::u16string tasksId_;
  std::u16string draftsId_;
};

extern TOLExtFunc* g_OLExtFunc;
