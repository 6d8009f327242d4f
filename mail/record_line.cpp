#include "mail/record_line.h"

#include <cstdio>

#include "mail/ole_time.h"

std::string RecordFieldText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return out;
}

std::string RecordFolderPath(std::string_view folderPath) {
  return folderPath.size() > 2 ? std::string(folderPath.substr(2)) : std::string();
}

namespace {

std::string Number(const char* format, double value) {
  char text[64];
  int n = std::snprintf(text, sizeof text, format, value);
  if (n < 0) return std::string();
  if (static_cast<std::size_t>(n) < sizeof text) return std::string(text, n);
  std::string big(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), format, value);
  big.resize(n);
  return big;
}

void AppendField(std::string& out, std::string_view text) {
  out += '\t';
  out += RecordFieldText(text);
}

std::string FormatLine(const RecordLine& line, bool deletion) {
  std::string out = RecordFieldText(line.code);
  AppendField(out, line.entryId);
  if (deletion) {
    out += "\t0\t0\t0";
  } else {
    out += '\t';
    out += Number("%.7f", static_cast<double>(line.spamScore));
    out += '\t';
    out += Number("%.7f", static_cast<double>(line.nonSpamScore));
    out += '\t';
    out += std::to_string(line.docLength);
  }
  AppendField(out, line.senderName);
  AppendField(out, deletion ? std::string_view(record_log::kDeletedFolderPath) : line.folderPath);
  AppendField(out, DateTimeToStr(line.receivedTime));
  AppendField(out, line.storeId);
  out += '\t';
  out += Number("%.14f", line.creationTime);
  out += '\t';
  out += Number("%.14f", line.receivedTime);
  AppendField(out, line.subject);
  return out;
}

}  // namespace

std::string FormatRecordLine(const RecordLine& line) { return FormatLine(line, false); }

std::string FormatDeletionLine(const RecordLine& line) { return FormatLine(line, true); }

std::string MakeReclassCode(bool isSpam) {
  return isSpam ? kCodeReclassSpam : kCodeReclassNonSpam;
}

bool IsMisclassified(std::string_view code, bool verdictIsSpam) {
  return (verdictIsSpam && code == kCodeTrainingNonSpam) ||
         (!verdictIsSpam && code == kCodeTrainingSpam);
}
