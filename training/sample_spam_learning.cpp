#include "training/sample_spam_learning.h"

#include <exception>

#include "mail/error_log.h"

int g_SampleHeaderIndex = 0;

int OpenSampleSpam(SampleSpamFile* file) {
  std::optional<int> count = OpenSampleSpamCount(*file);
  if (!count) {
    mail::LogError("Cannot open Sample Spam file.");
    return 0;
  }
  return *count;
}

std::string DressSampleSpam(std::string_view text, const InetHeaderList& headers, int& headerIndex) {
  if (headers.empty()) return std::string(text);
  if (headerIndex < 0 || static_cast<std::size_t>(headerIndex) >= headers.size()) headerIndex = 0;
  const _InetHeaderStruct& pair = headers[static_cast<std::size_t>(headerIndex)];
  std::string dressed = FillSampleSpamTemplate(text, pair.receivingHost, pair.recipientAddress);
  ++headerIndex;
  return dressed;
}

void LearnSampleSpamMail(SampleSpamFile* file) {
  try {
    std::string text;
    SampleRecord record = ReadSampleSpamRecord(*file, &text);
    if (record == SampleRecord::kDamaged) {
      mail::LogError("Learn Sample Spam Mail - Failed !!!");
      return;
    }
    if (record != SampleRecord::kText) return;
    if (g_InetHeaderList) text = DressSampleSpam(text, *g_InetHeaderList, g_SampleHeaderIndex);
    // A failed learn is reported by LearnText itself.
    if (g_TrainSBaseFunc) g_TrainSBaseFunc->LearnText(text);
  } catch (const std::exception&) {
    mail::LogError("Learn Sample Spam Mail - Failed !!!");
  }
}
