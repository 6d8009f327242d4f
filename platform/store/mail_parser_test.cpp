#include "platform/store/mail_parser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/store/compressed_rtf.h"
#include "platform/store/fault.h"
#include "platform/store/maildir.h"

namespace store {
namespace {

std::string Fixture(const std::string& name) {
  std::string bytes;
  EXPECT_TRUE(maildir::ReadFile(std::string(QV_TESTDATA_DIR) + "/store/" + name, &bytes).ok());
  return bytes;
}

struct Expect {
  const char* file;
  ItemKind kind;
  const char* messageClass;
  const char* subject;
  const char* senderName;
  const char* senderEmail;
  const char* bodyPart;  // a piece the body holds
  bool html;
  std::size_t attachments;
};

TEST(MailParser, ReadsTheFixtures) {
  const Expect cases[] = {
      {"plain.eml", ItemKind::kMail, "IPM.Note", "Lunch on Thursday", "Alice Martin",
       "alice@example.org", "lunch on Thursday? The usual place at noon.\r\n", false, 0},
      {"html_links.eml", ItemKind::kMail, "IPM.Note", "Your exclusive offer inside", "Great Deals",
       "offers@shop.example", "Click here for 70% off & free shipping.", true, 0},
      {"attachment.eml", ItemKind::kMail, "IPM.Note", "Quarterly report", "Carol White",
       "carol@example.com", "Please find the report attached.", false, 2},
      {"non_ascii.eml", ItemKind::kMail, "IPM.Note", "Grüße aus München €", "Jürgen Müller",
       "juergen@example.de", "Schöne Grüße!", false, 0},
      {"calendar.eml", ItemKind::kAppointment, "IPM.Appointment", "Team offsite", "Dana Lee",
       "dana@example.com", "", false, 0},
      {"delivery_report.eml", ItemKind::kReport, "REPORT.IPM.Note.NDR",
       "Undelivered Mail Returned to Sender", "Mail Delivery System", "MAILER-DAEMON@mx.example.net",
       "could not be delivered", false, 0},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.file);
    MailContent mail;
    ASSERT_TRUE(ParseMail(Fixture(e.file), &mail).ok());
    EXPECT_EQ(mail.kind, e.kind);
    EXPECT_EQ(mail.messageClass, e.messageClass);
    EXPECT_EQ(mail.subject, e.subject);
    EXPECT_EQ(mail.senderName, e.senderName);
    EXPECT_EQ(mail.senderEmail, e.senderEmail);
    EXPECT_NE(mail.body.find(e.bodyPart), std::string::npos) << mail.body;
    EXPECT_EQ(!mail.html.empty(), e.html);
    EXPECT_EQ(!mail.rtfCompressed().empty(), e.html);
    EXPECT_EQ(mail.attachments.size(), e.attachments);
    // The header block alone, with CR LF line ends and no bare LF; none for
    // a mail that never went through transport.
    if (std::string(e.file) == "calendar.eml") {
      EXPECT_EQ(mail.transportHeaders, "");
    } else {
      EXPECT_EQ(mail.transportHeaders.rfind("Re", 0), 0u);
      EXPECT_EQ(mail.transportHeaders.find("\r\n\r\n"), std::string::npos);
      EXPECT_EQ(mail.transportHeaders.substr(mail.transportHeaders.size() - 2), "\r\n");
    }
    for (const std::string* text : {&mail.transportHeaders, &mail.body}) {
      for (std::size_t i = 0; i < text->size(); ++i) {
        if ((*text)[i] == '\n') {
          ASSERT_GT(i, 0u);
          ASSERT_EQ((*text)[i - 1], '\r');
        }
      }
    }
  }
}

TEST(MailParser, NulInTheHeaderIsABlank) {
  const std::string bytes = std::string("Received: from a by b") + '\0' + "c; Tue, 3 Mar 2026 09:14:27 +0100\r\n"
                            "From: Ann" + '\0' + "Lee <ann@example.org>\r\nSubject: one" + '\0' +
                            "two\r\n\r\nbody\r\n";
  MailContent mail;
  ASSERT_TRUE(ParseMail(bytes, &mail).ok());
  EXPECT_EQ(mail.subject, "one two");
  EXPECT_EQ(mail.senderName, "Ann Lee");
  EXPECT_EQ(mail.transportHeaders.find('\0'), std::string::npos);
  EXPECT_NE(mail.transportHeaders.find("from a by b c;"), std::string::npos);
}

TEST(MailParser, TimesComeFromReceivedAndDate) {
  MailContent mail;
  ASSERT_TRUE(ParseMail(Fixture("plain.eml"), &mail).ok());
  ASSERT_TRUE(mail.deliveredMicros && mail.dateMicros);
  EXPECT_EQ(*mail.deliveredMicros, 1772525727LL * 1000000);
  EXPECT_EQ(*mail.dateMicros, 1772525642LL * 1000000);
  ASSERT_TRUE(ParseMail(Fixture("calendar.eml"), &mail).ok());
  EXPECT_FALSE(mail.deliveredMicros);
  EXPECT_TRUE(mail.dateMicros);
}

TEST(MailParser, RichTextKeepsTheLinks) {
  MailContent mail;
  ASSERT_TRUE(ParseMail(Fixture("html_links.eml"), &mail).ok());
  std::string rtf;
  ASSERT_TRUE(rtf::Decompress(mail.rtfCompressed(), &rtf).ok());
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("HREF = \"http://shop.example/deal?id=42\""), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("src='http://cdn.shop.example/banner.png'"), std::string::npos);
  EXPECT_EQ(mail.body.find("color"), std::string::npos);  // the style sheet is no text
}

// Counts the compressed RTF bodies made while it lives.
class RtfCount {
 public:
  RtfCount() {
    SetFaultHook([this](std::string_view op) {
      if (op == "CompressRtf") ++made_;
      return 0;
    });
  }
  ~RtfCount() { SetFaultHook(nullptr); }
  int made() const { return made_.load(); }

 private:
  std::atomic<int> made_{0};
};

TEST(MailParser, RichTextIsMadeOnceWhenFirstAskedFor) {
  const std::string bytes = Fixture("html_links.eml");
  RtfCount count;
  MailContent mail;
  ASSERT_TRUE(ParseMail(bytes, &mail).ok());
  EXPECT_EQ(count.made(), 0);
  EXPECT_GT(ContentBytes(mail), mail.html.size() * 2);  // the RTF to be made is reckoned with

  // Several threads at once, as the training and user-interface threads
  // share a parsed mail: one makes it, all get the same bytes.
  std::vector<const std::string*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &mail.rtfCompressed(); });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(count.made(), 1);
  for (const std::string* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(mail.rtfCompressed(), rtf::Compress(HtmlToRtf(mail.html)));
  EXPECT_EQ(count.made(), 1);

  MailContent copy = mail;
  EXPECT_EQ(copy.rtfCompressed(), mail.rtfCompressed());
  copy = MailContent();
  EXPECT_EQ(copy.rtfCompressed(), "");

  // An HTML part with no text still has its RTF body; a plain mail has none.
  ASSERT_TRUE(ParseMail("Subject: e\nContent-Type: text/html\n\n", &mail).ok());
  EXPECT_TRUE(mail.html.empty());
  EXPECT_EQ(mail.rtfCompressed(), rtf::Compress(HtmlToRtf("")));
  ASSERT_TRUE(ParseMail(Fixture("plain.eml"), &mail).ok());
  EXPECT_EQ(mail.rtfCompressed(), "");
}

TEST(MailParser, MeetingRequestIsNoMail) {
  MailContent mail;
  ASSERT_TRUE(ParseMail("From: a@b.example\nSubject: Sync\nMIME-Version: 1.0\n"
                        "Content-Type: text/calendar; method=REQUEST\n\nBEGIN:VCALENDAR\n"
                        "METHOD:REQUEST\nEND:VCALENDAR\n",
                        &mail)
                  .ok());
  EXPECT_EQ(mail.kind, ItemKind::kMeetingRequest);
  EXPECT_EQ(mail.messageClass, "IPM.Schedule.Meeting.Request");
}

TEST(MailParser, RemovesAttachments) {
  std::string original = Fixture("attachment.eml");
  struct Case {
    std::vector<int> numbers;
    std::vector<std::string> left;
  } cases[] = {{{}, {}}, {{0}, {"figures.csv"}}, {{1}, {"report.pdf"}}, {{0, 1}, {}}};
  for (const Case& c : cases) {
    std::string rewritten;
    ASSERT_TRUE(RemoveAttachments(original, c.numbers, &rewritten).ok());
    MailContent mail;
    ASSERT_TRUE(ParseMail(rewritten, &mail).ok());
    std::vector<std::string> left;
    for (const Attachment& a : mail.attachments) left.push_back(a.fileName);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(mail.subject, "Quarterly report");
    EXPECT_NE(mail.body.find("Please find the report attached."), std::string::npos);
  }
}

// A mail whose whole body is the attachment, without a multipart around it.
TEST(MailParser, RemovesAnAttachmentThatIsTheWholeBody) {
  const std::string head = "From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: Scan\nMIME-Version: 1.0\n";
  const std::string bodies[] = {
      "Content-Type: application/pdf; name=\"scan.pdf\"\n"
      "Content-Disposition: attachment; filename=\"scan.pdf\"\n"
      "Content-Transfer-Encoding: base64\n\nJVBERi0xLjQKJcfsj6IK\n",
      "Content-Type: message/rfc822\n\nFrom: c@example.org\nSubject: inner\n\ninner text\n",
  };
  for (const std::string& body : bodies) {
    MailContent before;
    ASSERT_TRUE(ParseMail(head + body, &before).ok());
    ASSERT_EQ(before.attachments.size(), 1u) << body;
    struct Case {
      std::vector<int> numbers;
      std::size_t left;
    } cases[] = {{{}, 0}, {{0}, 0}, {{1}, 1}};
    for (const Case& c : cases) {
      std::string rewritten;
      ASSERT_TRUE(RemoveAttachments(head + body, c.numbers, &rewritten).ok());
      MailContent after;
      ASSERT_TRUE(ParseMail(rewritten, &after).ok());
      EXPECT_EQ(after.attachments.size(), c.left) << body << rewritten;
      EXPECT_EQ(after.subject, "Scan");
      EXPECT_EQ(after.senderEmail, "ann@example.org");
      EXPECT_EQ(after.kind, ItemKind::kMail);
      if (c.left == 0) {
        EXPECT_EQ(rewritten.find("scan.pdf"), std::string::npos) << rewritten;
        EXPECT_EQ(rewritten.find("inner"), std::string::npos) << rewritten;
      }
    }
  }
}

// Of a hostile mail only so much is parsed: 5,000 header fields, and the
// body before its 5,000th line that begins with "--".
TEST(MailParser, HostileMailIsParsedOnlySoFar) {
  struct Case {
    const char* name;
    int fieldsBefore;  // header fields before the Subject
    int parts;
    bool subjectRead;
    std::size_t attachmentsAtMost;
  };
  for (const Case& c : {Case{"ordinary", 10, 3, true, 3}, Case{"subject_after_4999_fields", 4999, 1, true, 1},
                        Case{"subject_after_5000_fields", 5000, 1, false, 1},
                        Case{"parts_4998", 2, 4998, true, 4998}, Case{"parts_20000", 2, 20000, true, 4999}}) {
    SCOPED_TRACE(c.name);
    std::string mail = "From: a@example.com\r\n";
    for (int i = 1; i < c.fieldsBefore; ++i) mail += "X-Field: " + std::to_string(i) + "\r\n";
    mail += "Subject: found\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n";
    for (int i = 0; i < c.parts; ++i) {
      mail += "--b\r\nContent-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"f" +
              std::to_string(i) + ".bin\"\r\n\r\nAAAA\r\n";
    }
    mail += "--b--\r\n";
    MailContent content;
    ASSERT_TRUE(ParseMail(mail, &content).ok());
    EXPECT_EQ(content.subject == "found", c.subjectRead);
    EXPECT_LE(content.attachments.size(), c.attachmentsAtMost);
    EXPECT_GE(content.attachments.size() + 1, std::min<std::size_t>(c.attachmentsAtMost, c.parts));
  }
}

TEST(MailParser, HtmlToText) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"", ""},
      {"<p>One</p><p>Two&nbsp;&lt;3&gt;</p>", "One\r\nTwo\xC2\xA0<3>\r\n"},
      {"a<script>var x = '<p>';</script>b", "ab\r\n"},
      {"x &#233;&#x20AC; &bogus; &", "x \xC3\xA9\xE2\x82\xAC &bogus; &\r\n"},
      {"unclosed <b", "unclosed\r\n"},
      {"<!-- hidden -->shown", "shown\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace store
