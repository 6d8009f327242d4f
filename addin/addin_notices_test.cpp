// What the add-in shows at start-up when no trained base opens: the retrain
// notice when there is mail enough, else the disable notice once a week.
#include <gtest/gtest.h>

#include "addin/addin_test_support.h"
#include "addin/disable_notice.h"
#include "dialogs/frm_disable_msg.h"
#include "dialogs/frm_retrain.h"

namespace {

using addin_test::AddinClientTest;

class NoticesTest : public AddinClientTest {
 protected:
  std::string StoredDate() {
    std::string date;
    TRegFunc::ReadRegString(std::string(kProductKey) + "\\Test Profile",
                            "Disable Message Display Date", &date);
    return date;
  }
  void StoreDate(const std::string& date) {
    TRegFunc::WriteRegString(std::string(kProductKey) + "\\Test Profile",
                             "Disable Message Display Date", date);
  }
};

TEST_F(NoticesTest, EnoughMailWithoutABaseOffersTraining) {
  const store::EntryId inbox = StandardId(store::StandardFolder::kInbox);
  for (unsigned i = 0; i < 100; ++i) Deliver(inbox, addin_test::Mail("Notes", false, i));
  bool offered = false;
  user.OnModal([&](vcl::TForm& form) {
    offered = dynamic_cast<TfrmRetrain*>(&form) != nullptr;
    form.ModalResult = vcl::mrCancel;
  });
  // Leaving the notice asks whether to train now: not now.
  user.OnModal("frmMessage", [](vcl::TForm& form) { form.ModalResult = vcl::mrCancel; });
  Connect();
  EXPECT_TRUE(offered);
  for (TSinkId sink : {kSinkSpam, kSinkNonSpam, kSinkPerformance}) EXPECT_FALSE(Enabled(Addin()->MenuButton(sink))) << sink;
}


TEST_F(NoticesTest, TheDisableNoticeComesOnceAWeek) {
  win::ManualClock clock(win::LocalMsFromSystemTime({2026, 3, 0, 20, 15, 0, 0, 0}));
  win::SetClock(&clock);
  struct Case {
    const char* stored;  // empty: none stored
    bool shown;
    const char* after;
  };
  const Case cases[] = {
      {"", false, "20260320"},          // first start: the date is stored, no notice
      {"20260313", true, "20260320"},   // seven days and 15 hours
      {"20260314", false, "20260314"},  // six days and 15 hours
      {"20260328", true, "20260320"},   // seven days ahead
      {"2026031", false, "20260320"},   // not eight digits: as if none were stored
      {"20260231", false, "20260320"},  // no such day
      {"2026ab13", false, "20260320"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (*c.stored) StoreDate(c.stored);
    bool shown = false;
    if (c.shown) {
      user.OnModal([&](vcl::TForm& form) {
        shown = dynamic_cast<TfrmDisableMsg*>(&form) != nullptr;
        form.ModalResult = vcl::mrOk;
      });
    }
    Connect();
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(StoredDate(), c.after);
    Disconnect();
    addin_.Reset();
    TRegFunc::WriteRegString(std::string(kProductKey) + "\\Test Profile",
                             "Disable Message Display Date", "");
  }
  win::SetClock(nullptr);
}


TEST(DisableNoticeDateTest, EightDigitsOfARealDate) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {{"20260320", true}, {"20240229", true},  {"20230229", false},
                        {"20261301", false}, {"20260400", false}, {"2026032", false},
                        {"202603200", false}, {"2026-3-2", false}, {"", false},
                        {"00000101", false}};
  for (const Case& c : cases) {
    std::int64_t ms = 0;
    EXPECT_EQ(addin::ParseDisableMsgDate(c.text, &ms), c.valid) << c.text;
  }
  std::int64_t midnight = 0;
  ASSERT_TRUE(addin::ParseDisableMsgDate("20260313", &midnight));
  const std::int64_t day = 86400000;
  EXPECT_EQ(addin::DaysSinceDisableMsgDate(midnight, midnight + 7 * day - 3600000), 6);
  EXPECT_EQ(addin::DaysSinceDisableMsgDate(midnight, midnight + 7 * day), 7);
  EXPECT_EQ(addin::DaysSinceDisableMsgDate(midnight + 7 * day, midnight), 7);
  EXPECT_EQ(addin::DisableMsgDateText(midnight + day / 2), "20260313");
}


}  // namespace
