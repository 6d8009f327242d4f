#include "services/record_log_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using record_log::kRecordSize;

std::string Record(const std::string& line) {
  std::string r(kRecordSize, '\x7f');
  record_log::LayRecord(line, r.data());
  return r;
}

std::string Line(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST(RecordLayoutTest, LengthsAroundTheCut) {
  struct Case {
    std::size_t length;
    std::size_t kept;  // characters of the line in the record
    const char* end;   // what follows them
  };
  const Case cases[] = {
      {0, 0, "\r\n"},        {10, 10, "\r\n"},      {841, 841, "\r\n"},
      {842, 842, "\r\n"},    {843, 843, "...\r\n"}, {844, 844, "...\r\n"},
      {845, 844, "...\r\n"}, {900, 844, "...\r\n"},
  };
  for (const Case& c : cases) {
    std::string line = Line(c.length);
    std::string r = Record(line);
    ASSERT_EQ(r.size(), kRecordSize);
    std::string end = c.end;
    EXPECT_EQ(r.substr(0, c.kept), line.substr(0, c.kept)) << c.length;
    EXPECT_EQ(r.substr(c.kept, end.size()), end) << c.length;
    std::size_t text = c.kept + end.size();
    EXPECT_EQ(r.find_first_not_of('\0', text), std::string::npos) << c.length;  // NUL-filled
    EXPECT_EQ(r.back(), '\0') << c.length;
  }
  // The examples: 10 characters leave 838 NULs, 900 leave one.
  EXPECT_EQ(Record(Line(10)).find('\0'), 12u);
  EXPECT_EQ(Record(Line(900)).find('\0'), 849u);
}

std::string Join(const std::vector<std::string>& f) {
  std::string s;
  for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "\t" : "") + f[i];
  return s;
}

std::vector<std::string> Fields(const std::string& subject, const std::string& sender) {
  return {"09/03/05 14:03:07.005", "NS", "00000000ABCDEF", "0.1234567", "0.7654321", "1234",
          sender, "Inbox", "09/03/2005 14:03:07", "0000STORE", "38420.58550000000000",
          "38420.58550000000000", subject};
}

TEST(RecordFitTest, ShortLinesOnlyLoseLineBreaks) {
  EXPECT_EQ(record_log::FitRecordLine("a\rb\nc"), "a b c");
  std::string line = Join(Fields("Hello", "Bob"));
  EXPECT_EQ(record_log::FitRecordLine(line), line);
  std::string odd = Line(900);  // not a record line: the layout's cut applies
  EXPECT_EQ(record_log::FitRecordLine(odd), odd);
}

TEST(RecordFitTest, SubjectThenSenderGiveWay) {
  struct Case {
    std::size_t subject, sender;
    std::size_t subjectKept, senderKept;
  };
  const std::vector<std::string> base = Fields("", "");
  const std::size_t fixed = Join(base).size();  // everything but subject and sender
  const std::size_t room = record_log::kMaxWholeLine - fixed;
  const Case cases[] = {
      {room - 10, 10, room - 10, 10},    // fits exactly
      {room - 9, 10, room - 10, 10},     // one over: the subject loses one
      {2000, 10, room - 10, 10},         // a long subject is cut
      {5, 2000, 1, room - 1},            // then the sender; each keeps one character
  };
  for (const Case& c : cases) {
    std::vector<std::string> f = Fields(Line(c.subject), Line(c.sender));
    std::string fitted = record_log::FitRecordLine(Join(f));
    EXPECT_LE(fitted.size(), record_log::kMaxWholeLine);
    std::vector<std::string> g = f;
    g[record_log::kSubjectField] = Line(c.subjectKept);
    g[record_log::kSenderField] = Line(c.senderKept);
    EXPECT_EQ(fitted, Join(g)) << c.subject << "/" << c.sender;
    // The record holds the whole fitted line and its line end.
    EXPECT_EQ(Record(fitted).substr(fitted.size(), 2), "\r\n");
  }
}

TEST(RecordFitTest, CutsFallOnCharacterBoundaries) {
  std::string subject;
  for (int i = 0; i < 600; ++i) subject += "\xC3\xBC";  // u with diaeresis, two bytes each
  std::string fitted = record_log::FitRecordLine(Join(Fields(subject, "Bob")));
  std::string kept = fitted.substr(fitted.rfind('\t') + 1);
  EXPECT_EQ(kept.size() % 2, 0u);
  EXPECT_EQ(kept.substr(0, 2), "\xC3\xBC");
}

TEST(RecordFieldTest, SeparatorsBecomeBlanks) {
  EXPECT_EQ(record_log::CleanRecordField("Re:\tnews\r\nagain"), "Re: news  again");
  EXPECT_EQ(record_log::CleanRecordField(std::string("a\0b", 3)), "a b");
  EXPECT_EQ(record_log::CleanRecordField("plain"), "plain");
}

}  // namespace
