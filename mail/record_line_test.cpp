#include "mail/record_line.h"

#include <gtest/gtest.h>

#include "mail/record_lookup.h"

namespace {

RecordLine SampleLine() {
  RecordLine line;
  line.code = kCodeNewSpam;
  line.entryId = "00AB";
  line.spamScore = 0.25f;
  line.nonSpamScore = 0.5f;
  line.docLength = 123;
  line.senderName = "Ann";
  line.folderPath = "Personal Folders\\Inbox";
  line.receivedTime = 38420.5;  // 9 March 2005, noon
  line.storeId = "0011";
  line.creationTime = 38420.25;
  line.subject = "Hi";
  return line;
}

TEST(FormatRecordLine, TwelveFieldsWithFixedDecimals) {
  EXPECT_EQ(FormatRecordLine(SampleLine()),
            "NS\t00AB\t0.2500000\t0.5000000\t123\tAnn\tPersonal Folders\\Inbox\t"
            "03/09/2005 12:00:00\t0011\t38420.25000000000000\t38420.50000000000000\tHi");
}

// The writer puts each part of the line where the format's field names say,
// which is where every reader looks; a deletion only its fixed folder path.
TEST(FormatRecordLine, EveryFieldStandsAtItsNamedPosition) {
  const struct {
    std::size_t field;
    const char* written;
    const char* deletion;
  } cases[] = {
      {record_log::kCodeField, "NS", "NS"},
      {record_log::kEntryIdField, "00AB", "00AB"},
      {record_log::kSpamScoreField, "0.2500000", "0"},
      {record_log::kNonSpamScoreField, "0.5000000", "0"},
      {record_log::kLengthField, "123", "0"},
      {record_log::kSenderField, "Ann", "Ann"},
      {record_log::kFolderPathField, "Personal Folders\\Inbox", record_log::kDeletedFolderPath},
      {record_log::kReceivedTextField, "03/09/2005 12:00:00", "03/09/2005 12:00:00"},
      {record_log::kStoreIdField, "0011", "0011"},
      {record_log::kCreationField, "38420.25000000000000", "38420.25000000000000"},
      {record_log::kReceivedField, "38420.50000000000000", "38420.50000000000000"},
      {record_log::kSubjectField, "Hi", "Hi"},
  };
  const std::string record = "stamp\t" + FormatRecordLine(SampleLine());
  const std::string deletion = "stamp\t" + FormatDeletionLine(SampleLine());
  const std::vector<std::string_view> fields = SplitRecordFields(record);
  const std::vector<std::string_view> deleted = SplitRecordFields(deletion);
  ASSERT_EQ(fields.size(), record_log::kFieldCount);
  ASSERT_EQ(deleted.size(), record_log::kFieldCount);
  EXPECT_EQ(fields[record_log::kTimeStampField], "stamp");
  for (const auto& c : cases) {
    EXPECT_EQ(fields[c.field], c.written) << c.field;
    EXPECT_EQ(deleted[c.field], c.deletion) << c.field;
  }
}

TEST(FormatRecordLine, FloatScoresPrintedAsDoubles) {
  RecordLine line = SampleLine();
  line.spamScore = 0.1f;
  line.nonSpamScore = -0.02f;
  std::string record = "stamp\t" + FormatRecordLine(line);
  std::vector<std::string_view> fields = SplitRecordFields(record);
  ASSERT_EQ(fields.size(), record_log::kFieldCount);
  EXPECT_EQ(fields[record_log::kSpamScoreField], "0.1000000");
  EXPECT_EQ(fields[record_log::kNonSpamScoreField], "-0.0200000");
}

TEST(FormatRecordLine, MovesWithinOneSideCarryZeroScores) {
  RecordLine line = SampleLine();
  line.code = kCodeRelocated;
  line.spamScore = 0;
  line.nonSpamScore = 0;
  line.docLength = 0;
  std::string text = FormatRecordLine(line);
  EXPECT_NE(text.find("RL\t00AB\t0.0000000\t0.0000000\t0\tAnn\t"), std::string::npos) << text;
}

TEST(FormatDeletionLine, SingleZerosAndFixedFolder) {
  RecordLine line = SampleLine();
  line.code = kCodeRelocated;
  line.folderPath = "ignored";
  EXPECT_EQ(FormatDeletionLine(line),
            "RL\t00AB\t0\t0\t0\tAnn\tPersonal Folder\\Deleted Items\t"
            "03/09/2005 12:00:00\t0011\t38420.25000000000000\t38420.50000000000000\tHi");
}

// A TAB, CR or LF inside a free text would shift the fields or end the record.
TEST(FormatRecordLine, SeparatorsInsideTextsBecomeBlanks) {
  RecordLine line = SampleLine();
  line.senderName = "A\tnn";
  line.subject = "Re:\r\n\tnews";
  std::string text = FormatRecordLine(line);
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  std::string record = "stamp\t" + text;
  std::vector<std::string_view> fields = SplitRecordFields(record);
  ASSERT_EQ(fields.size(), record_log::kFieldCount);
  EXPECT_EQ(fields[record_log::kSenderField], "A nn");
  EXPECT_EQ(fields[record_log::kSubjectField], "Re:   news");
  EXPECT_EQ(RecordFieldText("Re:\r\n\tnews"), "Re:   news");
}

TEST(RecordFolderPath, DropsTheTwoLeadingBackslashes) {
  EXPECT_EQ(RecordFolderPath("\\\\Personal Folders\\Inbox"), "Personal Folders\\Inbox");
  EXPECT_EQ(RecordFolderPath("\\\\P"), "P");
  EXPECT_EQ(RecordFolderPath("\\\\"), "");
  EXPECT_EQ(RecordFolderPath(""), "");
}

TEST(MakeReclassCode, SpamAndNonSpam) {
  EXPECT_EQ(MakeReclassCode(true), "RS");
  EXPECT_EQ(MakeReclassCode(false), "RN");
}

TEST(IsMisclassified, OnlyTrainingCodesAgainstTheVerdict) {
  EXPECT_TRUE(IsMisclassified("TS", false));
  EXPECT_TRUE(IsMisclassified("TN", true));
  EXPECT_FALSE(IsMisclassified("TS", true));
  EXPECT_FALSE(IsMisclassified("TN", false));
  EXPECT_FALSE(IsMisclassified("TF", true));
  EXPECT_FALSE(IsMisclassified("TF", false));
}

}  // namespace
