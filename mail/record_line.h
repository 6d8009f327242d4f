// One line of the record log: twelve TAB-separated fields (the writer thread
// puts the time stamp and a TAB in front), and the class codes. The fields'
// numbers and the deleted-folder path are the format's, in
// services/record_log_format.h.
#pragma once

#include <string>
#include <string_view>

#include "services/record_log_format.h"

// Class codes (field 1).
inline constexpr const char* kCodeTrainingSpam = "TS";     // training mail, spam side, verified
inline constexpr const char* kCodeTrainingNonSpam = "TN";  // training mail, non-spam side
inline constexpr const char* kCodeFailed = "TF";           // classification of the record failed
inline constexpr const char* kCodeNewSpam = "NS";          // new mail filtered as spam
inline constexpr const char* kCodeNewNonSpam = "NN";       // new mail filtered as not spam
inline constexpr const char* kCodeReclassSpam = "RS";      // corrected by the user to spam
inline constexpr const char* kCodeReclassNonSpam = "RN";   // corrected by the user to not spam
inline constexpr const char* kCodeWhiteList = "WL";        // white-listed sender, not spam
inline constexpr const char* kCodeWhiteListSpam = "WS";    // read beside "WL"; never written
inline constexpr const char* kCodeNotClassified = "NC";    // new mail whose classification failed
inline constexpr const char* kCodeRelocated = "RL";        // moved within one side, or deleted

struct RecordLine {
  std::string code;
  std::string entryId;
  float spamScore = 0;
  float nonSpamScore = 0;
  int docLength = 0;
  std::string senderName;
  std::string folderPath;
  double receivedTime = 0;  // OLE date; field 8 is its display text, field 11 the number
  std::string storeId;
  double creationTime = 0;
  std::string subject;
};

// A free text as it may stand in a field: TAB, CR, LF and NUL become blanks,
// since a TAB would shift every later field and the others end the record early.
// Readers put their look-up keys through the same function.
std::string RecordFieldText(std::string_view text);

// An object-model FolderPath as a record's folder field carries it: from its
// third character on, without the two leading backslashes (empty for a path
// no longer than them).
std::string RecordFolderPath(std::string_view folderPath);

// "%s\t%s\t%.7f\t%.7f\t%d\t%s\t%s\t%s\t%s\t%.14f\t%.14f\t%s"
std::string FormatRecordLine(const RecordLine& line);

// The deletion form: scores and length as the single digit 0 each, and the
// fixed folder path of deleted mails whatever line.folderPath says.
std::string FormatDeletionLine(const RecordLine& line);

// The correction code: "RS" for spam, "RN" otherwise.
std::string MakeReclassCode(bool isSpam);

// Whether the misclassification of a verified training mail is to be reported.
bool IsMisclassified(std::string_view code, bool verdictIsSpam);
