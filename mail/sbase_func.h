// TSBaseFunc: a mail into the statistical engine. It composes a mail's
// document (plain body, the links of the rich-text body, CR LF, then the
// transport headers or a composed header block), learns, unlearns and
// classifies it, drives training, writes correction and verification records,
// and forwards the single reads of its own MAPI session.
//
// One instance per thread that reads mail (g_SBaseFunc on the user-interface
// thread, one per training run); each owns its session. Deleting either
// closes the process's open base, which the next user reopens.
//
// A document is composed afresh for every call. A mail that cannot be reached
// gives no document: its classification fails, and it is neither learned nor
// unlearned.
#pragma once

#include <memory>
#include <string>

#include "mail/mapi_func.h"
#include "platform/win/types.h"

// One mail of a training list.
struct _MailStruct {
  int sequence = 0;         // position in the list it was taken for
  std::string folderPath;   // as written into its record
  std::string storeId;      // hexadecimal
  std::string entryId;      // hexadecimal
  int size = 0;
  double receivedTime = 0;  // OLE dates
  double creationTime = 0;
};

// Header texts of a real mail, used to dress a sample spam.
struct _InetHeaderStruct {
  std::string receivingHost;
  std::string recipientAddress;
};

// The DB folder of the trained base (set by the add-in at start-up).
extern std::string g_DBDir;

// An empty file beside the base files while a training run has finished the
// base but not yet written all its verification records. A start that finds
// it does not take the base up: a run that died half way would leave a base
// whose training mails partly have no records.
inline constexpr char kUnverifiedBaseMark[] = "filterdb.unverified";

class TSBaseFunc {
 public:
  TSBaseFunc();
  ~TSBaseFunc();
  TSBaseFunc(const TSBaseFunc&) = delete;
  TSBaseFunc& operator=(const TSBaseFunc&) = delete;

  // Base and training. The boxes are captioned "Quorvane". A base marked
  // unverified is not opened (one error-log line per object, and the record
  // log, which is not that base's, restarted), unless this process's run is
  // the one verifying it.
  bool CreateDatabase();
  bool OpenDatabase(bool showMessage);
  bool NextPass();
  bool FinishTraining();
  // The training run's finishing: the new base arrives marked unverified (the
  // mark is staged before the commit point and named by the commit), so that no
  // kill leaves it in use without its verification records; this object then
  // verifies it. False, and the old base unmarked, when the mark cannot be
  // staged or finishing fails before the first file is replaced.
  bool FinishTrainingUnverified();
  // Marks the base now saved as unverified by this object.
  void MarkBaseUnverified();
  // Removes the mark once the verification records are written (waiting for
  // the record writer); a writer that does not get them out keeps it.
  // Deleting this object ends its claim to a base still marked.
  void BaseVerified();

  // Composes the document and learns it (the training base while one exists).
  bool LearnMail(const std::string& entryId, const std::string& storeId, int& docLength,
                 bool isSpam);
  // A sample-spam text, learned as spam.
  bool LearnText(const std::string& text);
  // Open-base learning; the composed document is handed back for reuse.
  bool RelearnMail(const std::string& entryId, const std::string& storeId, std::string& doc,
                   bool isSpam);
  bool RelearnText(const std::string& doc, bool isSpam);
  bool UnlearnMail(const std::string& entryId, const std::string& storeId, std::string& doc,
                   bool isSpam);

  // True for a classification (spam or not); scores start at 0.
  bool ClassifyText(const std::string& doc, float& spamScore, float& nonSpamScore);
  bool ClassifyMail(const std::string& entryId, const std::string& storeId, bool& isSpam,
                    int& docLength, float& spamScore, float& nonSpamScore);

  // The document; false (and an empty document) when the mail could not be composed.
  bool GetDoc(std::string& doc, const std::string& entryId, const std::string& storeId);
  void ComposeInetHeaders(const std::string& entryId, const std::string& storeId,
                          std::string& out);

  // Forwarders to the session.
  void GetTransportHeaders(const std::string& entryId, const std::string& storeId,
                           std::string& out);
  void GetSenderEmail(std::string& out, const std::string& entryId, const std::string& storeId);
  void GetFolderEntryID(std::string& out, const std::string& entryId, const std::string& storeId);
  void GetFolderPath(std::string& out, const std::string& folderEntryId,
                     const std::string& storeId);
  bool IsAddressBookContact(const std::string& address);
  void DeleteAttachments(const std::string& entryId, const std::string& storeId);
  void DisplayMailMessage(const std::string& storeId, const std::string& entryId);

  // Sender name and subject as records carry them: one blank when empty.
  std::string GetSenderName(const std::string& entryId, const std::string& storeId);
  std::string GetSubject(const std::string& entryId, const std::string& storeId);

  // A correction record. The scores are those of the base as it is now: of
  // doc when given (already composed by the relearning), else of the mail
  // composed afresh. A failed classification is recorded "TF". Always true.
  // The mail is read by entryId; recordEntryId, when given, is the EntryID the
  // record carries instead (the one a mail moved just before had when it was
  // corrected).
  bool WriteRecord(const WCHAR* entryId, const WCHAR* storeId, const char* code,
                   const char* folderPath, double receivedTime, const WCHAR* recordStoreId,
                   double creationTime, const std::string* doc,
                   const WCHAR* recordEntryId = nullptr);
  // A verification record of a training mail ("TS" or "TN"); misclassified
  // (may be null) tells whether the base puts the mail on the other side.
  bool WriteTrainingRecord(const char* code, const _MailStruct& mail, bool* misclassified);

  TMAPIFunc* mapiFunc() { return mapiFunc_.get(); }

 private:
  void ClaimVerification();
  void EndVerification();

  std::unique_ptr<TMAPIFunc> mapiFunc_;
  bool verifying_ = false;          // this object marked the base
  bool refusalLogged_ = false;      // a marked base was refused once already
};

extern TSBaseFunc* g_SBaseFunc;
