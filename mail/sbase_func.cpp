#include "mail/sbase_func.h"

#include <atomic>

#include "engine/kz_api.h"
#include "engine/kz_base_file.h"
#include "mail/document.h"
#include "mail/error_log.h"
#include "mail/links.h"
#include "mail/record_line.h"
#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "platform/win/message_box.h"
#include "platform/win/wide.h"
#include "services/common.h"
#include "services/log_paths.h"

std::string g_DBDir;
TSBaseFunc* g_SBaseFunc = nullptr;

namespace {

unsigned Length(const std::string& text) { return static_cast<unsigned>(text.size()); }

std::string Utf8(const WCHAR* text) {
  return text != nullptr ? win::Utf16ToUtf8(std::u16string_view(text, win::WideLength(text)))
                         : std::string();
}

std::string OrBlank(std::string text) { return text.empty() ? std::string(" ") : text; }

// Set while this process's training run verifies the base it has marked.
std::atomic<bool> g_verifyingHere{false};

// How long a run waits for the record writer before it lifts the mark.
constexpr DWORD kRecordsWrittenWaitMs = 10000;

std::string UnverifiedMarkPath() { return g_DBDir + kUnverifiedBaseMark; }

bool BaseMarkedUnverified() {
  return !g_DBDir.empty() &&
         GetFileAttributesA(UnverifiedMarkPath().c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when the engine call was done; any other result is logged.
bool Done(KZResult r) {
  if (r == KZ_OK) return true;
  mail::LogEngineError(r);
  return false;
}

}  // namespace

TSBaseFunc::TSBaseFunc() : mapiFunc_(std::make_unique<TMAPIFunc>()) {}

TSBaseFunc::~TSBaseFunc() {
  if (verifying_) g_verifyingHere = false;  // the mark stays: the records are not all there
  mapiFunc_.reset();
  KZCloseBase();
}

bool TSBaseFunc::CreateDatabase() {
  if (KZCreateBase(g_DBDir.c_str()) != KZ_OK) {
    MessageBoxA(nullptr, "Database Failed to Create!!", "Quorvane", MB_OK);
    return false;
  }
  return true;
}

bool TSBaseFunc::OpenDatabase(bool showMessage) {
  // The open settles an interrupted replacement first, which may name the mark.
  bool opened = KZOpenBase(g_DBDir.c_str()) == KZ_OK;
  if (opened && !g_verifyingHere.load() && BaseMarkedUnverified()) {
    opened = false;
    KZCloseBase();
    if (!refusalLogged_) {
      refusalLogged_ = true;
      mail::LogError("OpenDatabase - Training ended before its verification records were "
                     "written, please re-run training !!!");
      // Its records are of the base the run replaced, or only some of the new one's.
      DeleteLogFile();
    }
  }
  if (!opened) {
    if (showMessage) {
      MessageBoxA(nullptr, "Database Not Found!! Please re-run training process.", "Quorvane",
                  MB_OK);
    }
    return false;
  }
  return true;
}

bool TSBaseFunc::NextPass() {
  return Done(KZNextPass());
}

bool TSBaseFunc::FinishTraining() {
  return Done(KZFinishTraining());
}

bool TSBaseFunc::FinishTrainingUnverified() {
  ClaimVerification();
  const std::string staged = g_DBDir + kBaseName + kUnverifiedExt + kTempSuffix;
  HANDLE mark = CreateFileA(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // Flushed, so that the commit's write-through renames put it on disk with them.
  const bool written = mark != INVALID_HANDLE_VALUE && FlushFileBuffers(mark);
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  if (!written) {
    mail::LogError("MarkBaseUnverified - " + staged + " cannot be written !!!");
    EndVerification();
    return false;
  }
  const bool finished = FinishTraining();
  // A failure that kept the old base leaves the mark staged, which means nothing.
  if (!finished && !BaseMarkedUnverified()) EndVerification();
  return finished;
}

void TSBaseFunc::ClaimVerification() {
  verifying_ = true;
  g_verifyingHere = true;
}

void TSBaseFunc::EndVerification() {
  verifying_ = false;
  g_verifyingHere = false;
}

void TSBaseFunc::MarkBaseUnverified() {
  ClaimVerification();
  HANDLE mark = CreateFileA(UnverifiedMarkPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (mark == INVALID_HANDLE_VALUE) {
    mail::LogError("MarkBaseUnverified - " + UnverifiedMarkPath() + " cannot be written !!!");
    return;
  }
  CloseHandle(mark);
}

void TSBaseFunc::BaseVerified() {
  if (!verifying_) return;
  // The writer itself puts the records on disk: while a batch holds the file,
  // no other opener could.
  if (!SyncRecordLog(kRecordsWrittenWaitMs)) {
    // The mark stays: a later start would find records missing.
    const DWORD error = GetLastError();
    if (error == WAIT_TIMEOUT || error == ERROR_PATH_NOT_FOUND) {
      mail::LogError("BaseVerified - Verification records still waiting to be written !!!");
    } else {
      mail::LogError("BaseVerified - " + g_LogPath.Get() + " cannot be flushed !!!");
    }
  } else if (BaseMarkedUnverified() && !DeleteFileA(UnverifiedMarkPath().c_str())) {
    mail::LogError("BaseVerified - " + UnverifiedMarkPath() + " cannot be removed !!!");
  }
  EndVerification();
}

bool TSBaseFunc::LearnMail(const std::string& entryId, const std::string& storeId,
                           int& docLength, bool isSpam) {
  try {
    std::string doc;
    bool composed = GetDoc(doc, entryId, storeId);
    docLength = static_cast<int>(doc.size());
    if (!composed) return false;
    return Done(KZLearnText(doc.data(), Length(doc), isSpam));
  } catch (...) {
    return false;
  }
}

bool TSBaseFunc::LearnText(const std::string& text) {
  try {
    return Done(KZLearnText(text.data(), Length(text), true));
  } catch (...) {
    return false;
  }
}

bool TSBaseFunc::RelearnMail(const std::string& entryId, const std::string& storeId,
                             std::string& doc, bool isSpam) {
  try {
    if (!GetDoc(doc, entryId, storeId)) return false;
    return RelearnText(doc, isSpam);
  } catch (...) {
    return false;
  }
}

bool TSBaseFunc::RelearnText(const std::string& doc, bool isSpam) {
  try {
    return Done(KZLearnOpenBase(doc.data(), Length(doc), isSpam));
  } catch (...) {
    return false;
  }
}

bool TSBaseFunc::UnlearnMail(const std::string& entryId, const std::string& storeId,
                             std::string& doc, bool isSpam) {
  try {
    if (!GetDoc(doc, entryId, storeId)) return false;
    return Done(KZUnlearnOpenBase(doc.data(), Length(doc), isSpam));
  } catch (...) {
    return false;
  }
}

bool TSBaseFunc::ClassifyText(const std::string& doc, float& spamScore, float& nonSpamScore) {
  spamScore = 0;
  nonSpamScore = 0;
  KZResult r = KZClassifyText(doc.data(), Length(doc), &spamScore, &nonSpamScore);
  if (r == KZ_SPAM || r == KZ_NOT_SPAM) return true;
  mail::LogEngineError(r);
  return false;
}

bool TSBaseFunc::ClassifyMail(const std::string& entryId, const std::string& storeId,
                              bool& isSpam, int& docLength, float& spamScore,
                              float& nonSpamScore) {
  std::string doc;
  bool composed = GetDoc(doc, entryId, storeId);
  spamScore = 0;
  nonSpamScore = 0;
  isSpam = false;
  docLength = static_cast<int>(doc.size());
  // A mail that could not be read is not a mail with zero scores.
  if (!composed) return false;
  KZResult r = KZClassifyText(doc.data(), Length(doc), &spamScore, &nonSpamScore);
  if (r == KZ_SPAM || r == KZ_NOT_SPAM) {
    isSpam = r == KZ_SPAM;
    return true;
  }
  mail::LogEngineError(r);
  return false;
}

bool TSBaseFunc::GetDoc(std::string& doc, const std::string& entryId,
                        const std::string& storeId) {
  doc.clear();
  try {
    std::string headers;
    std::string body;
    std::string rtf;
    if (!mapiFunc_->ReadMsgProp(PR_BODY, entryId, storeId, body)) return false;
    mapiFunc_->GetTransportHeaders(entryId, storeId, headers);
    if (headers.empty()) ComposeInetHeaders(entryId, storeId, headers);
    mapiFunc_->GetRTFBody(entryId, storeId, rtf);
    doc = ComposeDocument(body, ExtractLinks(rtf), headers);
    return true;
  } catch (...) {
    mail::LogError("GetDoc - Exception Error Raised...");
    doc.clear();
    return false;
  }
}

void TSBaseFunc::ComposeInetHeaders(const std::string& entryId, const std::string& storeId,
                                    std::string& out) {
  std::string name;
  std::string address;
  std::string subject;
  try {
    mapiFunc_->GetSenderName(entryId, storeId, name);
    mapiFunc_->GetSenderEmail(entryId, storeId, address);
    mapiFunc_->GetSubject(entryId, storeId, subject);
    out = ComposeHeaderBlock(name, address, subject);
  } catch (...) {
    mail::LogError("ComposeInetHeaders - Exception Error Raised...");
    throw;
  }
}

void TSBaseFunc::GetTransportHeaders(const std::string& entryId, const std::string& storeId,
                                     std::string& out) {
  mapiFunc_->GetTransportHeaders(entryId, storeId, out);
}
void TSBaseFunc::GetSenderEmail(std::string& out, const std::string& entryId,
                                const std::string& storeId) {
  mapiFunc_->GetSenderEmail(entryId, storeId, out);
}
void TSBaseFunc::GetFolderEntryID(std::string& out, const std::string& entryId,
                                  const std::string& storeId) {
  mapiFunc_->GetFolderEntryID(entryId, storeId, out);
}
void TSBaseFunc::GetFolderPath(std::string& out, const std::string& folderEntryId,
                               const std::string& storeId) {
  mapiFunc_->GetFolderPath(folderEntryId, storeId, out);
}
bool TSBaseFunc::IsAddressBookContact(const std::string& address) {
  return mapiFunc_->IsAddressBookContact(address);
}
void TSBaseFunc::DeleteAttachments(const std::string& entryId, const std::string& storeId) {
  mapiFunc_->DeleteAttachments(entryId, storeId);
}
void TSBaseFunc::DisplayMailMessage(const std::string& storeId, const std::string& entryId) {
  mapiFunc_->DisplayMailMessage(storeId, entryId);
}

std::string TSBaseFunc::GetSenderName(const std::string& entryId, const std::string& storeId) {
  std::string name;
  mapiFunc_->GetSenderName(entryId, storeId, name);
  return OrBlank(std::move(name));
}

std::string TSBaseFunc::GetSubject(const std::string& entryId, const std::string& storeId) {
  std::string subject;
  mapiFunc_->GetSubject(entryId, storeId, subject);
  return OrBlank(std::move(subject));
}

bool TSBaseFunc::WriteRecord(const WCHAR* entryId, const WCHAR* storeId, const char* code,
                             const char* folderPath, double receivedTime,
                             const WCHAR* recordStoreId, double creationTime,
                             const std::string* doc, const WCHAR* recordEntryId) {
  try {
    RecordLine line;
    line.entryId = Utf8(entryId);
    std::string store = Utf8(storeId);
    line.storeId = Utf8(recordStoreId);
    bool classified;
    if (doc != nullptr) {
      classified = ClassifyText(*doc, line.spamScore, line.nonSpamScore);
      line.docLength = static_cast<int>(doc->size());
    } else {
      bool isSpam = false;
      classified = ClassifyMail(line.entryId, store, isSpam, line.docLength, line.spamScore,
                                line.nonSpamScore);
    }
    line.code = classified ? (code != nullptr ? code : "") : kCodeFailed;
    line.senderName = GetSenderName(line.entryId, store);
    line.subject = GetSubject(line.entryId, store);
    if (recordEntryId != nullptr) line.entryId = Utf8(recordEntryId);
    line.folderPath = folderPath != nullptr ? folderPath : "";
    line.receivedTime = receivedTime;
    line.creationTime = creationTime;
    mail::LogRecord(FormatRecordLine(line));
  } catch (...) {
    // The record is lost; the correction itself stands.
    mail::LogError("WriteRecord - Exception Error Raised...");
  }
  return true;
}

bool TSBaseFunc::WriteTrainingRecord(const char* code, const _MailStruct& item,
                                     bool* misclassified) {
  RecordLine line;
  bool isSpam = false;
  bool classified = ClassifyMail(item.entryId, item.storeId, isSpam, line.docLength,
                                 line.spamScore, line.nonSpamScore);
  line.code = classified ? (code != nullptr ? code : "") : kCodeFailed;
  line.entryId = item.entryId;
  line.senderName = GetSenderName(item.entryId, item.storeId);
  line.subject = GetSubject(item.entryId, item.storeId);
  line.folderPath = item.folderPath;
  line.storeId = item.storeId;
  line.receivedTime = item.receivedTime;
  line.creationTime = item.creationTime;
  mail::LogRecord(FormatRecordLine(line));
  if (misclassified != nullptr) *misclassified = classified && IsMisclassified(line.code, isSpam);
  return true;
}
