#include "platform/store/vcard.h"

#include <gtest/gtest.h>

namespace store {
namespace {

TEST(VCard, ReadsNamesAndAddressesOfEachVersion) {
  std::vector<Contact> contacts;
  ASSERT_TRUE(ReadVCardFile(QV_TESTDATA_DIR "/store/contacts.vcf", &contacts).ok());
  ASSERT_EQ(contacts.size(), 3u);
  EXPECT_EQ(contacts[0].displayName, "Alice Martin");
  EXPECT_EQ(contacts[0].emails,
            (std::vector<std::string>{"alice@example.org", "alice.martin@work.example"}));
  EXPECT_EQ(contacts[1].displayName, "Carol White");  // from N when FN is missing
  EXPECT_EQ(contacts[1].emails, (std::vector<std::string>{"carol@example.com"}));
  EXPECT_EQ(contacts[2].displayName, "Jürgen Müller");  // folded line
  EXPECT_EQ(contacts[2].emails, (std::vector<std::string>{"juergen@example.de"}));
}

TEST(VCard, SkipsWhatIsNoCard) {
  struct Case {
    const char* text;
    std::size_t cards;
  } cases[] = {
      {"", 0},
      {"EMAIL:outside@example.org\n", 0},
      {"BEGIN:VCARD\nEMAIL:unended@example.org\n", 0},
      {"BEGIN:VCARD\nno colon here\nEMAIL\nEND:VCARD\n", 1},
      {"begin:vcard\nemail:lower@example.org\nend:vcard", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseVCards(c.text).size(), c.cards) << c.text;
}

TEST(VCard, MissingFileIsAnEmptyBook) {
  std::vector<Contact> contacts{Contact()};
  EXPECT_TRUE(ReadVCardFile("/nonexistent/contacts.vcf", &contacts).ok());
  EXPECT_TRUE(contacts.empty());
}

}  // namespace
}  // namespace store
