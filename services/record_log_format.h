// Record log "log.txt": a plain sequence of fixed-length records, no header.
//
//   record n      bytes [kRecordSize * n, kRecordSize * (n + 1))
//   record        one log line (8-bit text) laid out by LayRecord, then NUL
//                 bytes up to kRecordSize; the last byte is always NUL
//   line          time stamp, TAB, twelve TAB-separated fields (see below)
//
// A line of at most kMaxWholeLine characters is stored whole, followed by
// CR LF. A longer one keeps its first kMaxCutLine characters, followed by
// "...\r\n". Readers take a record's text up to its first CR or NUL.
// Records are only appended, each whole or not at all: a record cut short (a
// failed write, or a crash in one) is blanked to a whole record of NUL bytes,
// which holds no line, before anything else is appended.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace record_log {

inline constexpr std::size_t kRecordSize = 850;
// Characters kept of a line that is cut; kCutMarker follows them.
inline constexpr std::size_t kMaxCutLine = 844;
// Longest line stored whole; kLineEnd follows it.
inline constexpr std::size_t kMaxWholeLine = kMaxCutLine - 2;
inline constexpr char kLineEnd[] = "\r\n";
inline constexpr char kCutMarker[] = "...\r\n";
inline constexpr char kFileName[] = "log.txt";

// Fields of a line, split at TAB: the time stamp, then the twelve line fields
// as mail/record_line.h writes them. Every reader and test names a field by
// these numbers.
inline constexpr std::size_t kFieldCount = 13;
inline constexpr std::size_t kTimeStampField = 0;     // put in front by the log writer
inline constexpr std::size_t kCodeField = 1;          // class code, "TS" ... (mail/record_line.h)
inline constexpr std::size_t kEntryIdField = 2;       // the mail's EntryID when it was recorded
inline constexpr std::size_t kSpamScoreField = 3;     // "%.7f"; "0" in a deletion record
inline constexpr std::size_t kNonSpamScoreField = 4;  // "%.7f"; "0" in a deletion record
inline constexpr std::size_t kLengthField = 5;        // document length, "%d"; "0" in a deletion
inline constexpr std::size_t kSenderField = 6;        // sender name
inline constexpr std::size_t kFolderPathField = 7;    // folder path (kDeletedFolderPath: deleted)
inline constexpr std::size_t kReceivedTextField = 8;  // received time as display text
inline constexpr std::size_t kStoreIdField = 9;       // StoreID of the mail's store
inline constexpr std::size_t kCreationField = 10;     // creation time, OLE date "%.14f"
inline constexpr std::size_t kReceivedField = 11;     // received time, OLE date "%.14f"
inline constexpr std::size_t kSubjectField = 12;      // subject
static_assert(kSubjectField + 1 == kFieldCount);

// The folder path of every deletion record, by which readers recognise deleted mails.
inline constexpr char kDeletedFolderPath[] = "Personal Folder\\Deleted Items";

// A field's text as it is stored and as it must be compared with a stored
// field: TAB, CR, LF and NUL become a blank, so a field can never split the line.
std::string CleanRecordField(std::string_view field);

// The line as it will fit one record: CR, LF and NUL become blanks; a line of
// kFieldCount fields that is longer than kMaxWholeLine is shortened in its
// subject, then in its sender (each keeps at least one character, and cuts
// fall on UTF-8 character boundaries), so that the fields before them survive
// whole. Other lines are returned with only the blanks replaced.
std::string FitRecordLine(std::string_view line);

// Lays a line into out[kRecordSize] exactly as described above (no fitting).
void LayRecord(std::string_view line, char* out);

}  // namespace record_log
