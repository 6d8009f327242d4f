#include "mail/reclassify_rule.h"

#include <gtest/gtest.h>

namespace {

struct RuleCase {
  const char* name;
  bool isSpam;
  const char* entryCode;
  const char* lastCode;
  bool inDeletedItems;
  int row;
  bool unlearnOld;
  bool learnNew;
  const char* code;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class PlanReclassificationTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(PlanReclassificationTest, Row) {
  const RuleCase& c = GetParam();
  ReclassifyPlan plan = PlanReclassification(c.isSpam, c.entryCode, c.lastCode, c.inDeletedItems);
  EXPECT_EQ(plan.row, c.row);
  EXPECT_EQ(plan.unlearnOld, c.unlearnOld);
  EXPECT_EQ(plan.learnNew, c.learnNew);
  EXPECT_EQ(plan.code, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanReclassificationTest,
    ::testing::Values(
        // 1: no record
        RuleCase{"unrecorded_to_spam", true, "", "", false, 1, false, false, "RS"},
        RuleCase{"unrecorded_to_nonspam", false, "", "", false, 1, false, false, "RN"},
        // 2: in Deleted Items and already on the new side
        RuleCase{"deleted_spam_as_spam", true, "", "NS", true, 2, false, false, "NS"},
        RuleCase{"deleted_corrected_spam_as_spam", true, "NN", "RS", true, 2, false, false, "RS"},
        RuleCase{"deleted_nonspam_as_nonspam", false, "", "NN", true, 2, false, false, "NN"},
        RuleCase{"deleted_spam_as_nonspam_falls_through", false, "", "NS", true, 3, false, true,
                 "RN"},
        RuleCase{"not_deleted_spam_as_spam", true, "", "NS", false, 3, false, true, "RS"},
        // 3: filtered, never learned
        RuleCase{"filtered_nn_to_spam", true, "", "NN", false, 3, false, true, "RS"},
        RuleCase{"filtered_ns_to_nonspam", false, "", "NS", false, 3, false, true, "RN"},
        // 4: an earlier correction is undone
        RuleCase{"undo_filtered", false, "NN", "RS", false, 4, true, false, "NN"},
        RuleCase{"undo_training", true, "TS", "RN", false, 4, true, true, "TS"},
        RuleCase{"undo_training_nonspam", false, "TN", "RS", false, 4, true, true, "TN"},
        RuleCase{"training_spam_corrected_twice", false, "TS", "RS", false, 4, true, true, "RN"},
        RuleCase{"repeat_same_direction", true, "NN", "RS", false, 4, false, false, "RS"},
        RuleCase{"repeat_training_same_direction", false, "TS", "RN", false, 4, false, false,
                 "RN"},
        RuleCase{"undo_whitelisted_learned_nothing", false, "WL", "RS", false, 4, false, false,
                 "WL"},
        RuleCase{"undo_unrecorded_learned_nothing", false, "", "RS", false, 4, false, false, "RN"},
        // 5: training mail moves class
        RuleCase{"training_spam_to_nonspam", false, "", "TS", false, 5, true, true, "RN"},
        RuleCase{"training_nonspam_to_spam", true, "", "TN", false, 5, true, true, "RS"},
        RuleCase{"training_spam_as_spam", true, "", "TS", false, 5, false, false, "RS"},
        RuleCase{"failed_record_never_unlearns", true, "NN", "TF", false, 5, false, true, "RS"},
        // A failed verification does not say which class the mail was trained
        // in: the correction changes nothing in the base.
        RuleCase{"failed_training_record_to_nonspam", false, "", "TF", false, 5, false, false,
                 "RN"},
        RuleCase{"failed_training_record_to_spam", true, "", "TF", false, 5, false, false, "RS"},
        // 6: white-listed
        RuleCase{"whitelisted_to_spam", true, "", "WL", false, 6, false, false, "RS"},
        // Already on the non-spam side: the record keeps what the mail is.
        RuleCase{"whitelisted_to_nonspam", false, "", "WL", false, 6, false, false, "WL"},
        RuleCase{"whitelisted_spam_to_nonspam", false, "", "WS", false, 6, false, false, "RN"},
        RuleCase{"whitelisted_spam_code", true, "", "WS", false, 6, false, false, "RS"},
        // 7: anything else
        RuleCase{"unclassified", true, "", "NC", false, 7, false, false, ""},
        RuleCase{"unknown_code", false, "", "ZZ", false, 7, false, false, ""}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

// A sequence of corrections keeps the base's learning balanced: every class
// unlearned was learned before, and a mail ends learned at most once. A
// training mail whose verification failed ("TF") was learned in one class,
// which its record does not name: both are tried.
TEST(PlanReclassification, AlternatingCorrectionsStayBalanced) {
  struct Start {
    const char* code;
    int spam;
    int nonSpam;
  };
  for (Start start : {Start{"NN", 0, 0}, Start{"NS", 0, 0}, Start{"TS", 1, 0},
                      Start{"TN", 0, 1}, Start{"WL", 0, 0}, Start{"TF", 1, 0},
                      Start{"TF", 0, 1}}) {
    // What the record look-up gives as the entry code: only these codes count.
    const std::string code = start.code;
    const bool entryCode =
        code == "NN" || code == "NS" || code == "TN" || code == "TS" || code == "WL";
    std::string entry = entryCode ? code : "";
    std::string last = start.code;
    int spam = start.spam;
    int nonSpam = start.nonSpam;
    for (bool isSpam : {true, true, false, false, true, false, false, true, true}) {
      ReclassifyPlan plan = PlanReclassification(isSpam, last == entry ? "" : entry, last, false);
      if (plan.unlearnOld) (isSpam ? nonSpam : spam) -= 1;
      if (plan.learnNew) (isSpam ? spam : nonSpam) += 1;
      ASSERT_GE(spam, 0) << start.code;
      ASSERT_GE(nonSpam, 0) << start.code;
      ASSERT_LE(spam + nonSpam, 1) << start.code;
      if (!plan.code.empty()) last = plan.code;
    }
  }
}

// The record after each correction of a white-listed mail says the side the
// user asked for, so each click is taken for what it is.
TEST(PlanReclassification, WhiteListedMailCorrectionsFollowTheClicks) {
  std::string last = "WL";
  for (bool isSpam : {false, true, false, false, true, true}) {
    ReclassifyPlan plan = PlanReclassification(isSpam, last == "WL" ? "" : "WL", last, false);
    EXPECT_FALSE(plan.unlearnOld || plan.learnNew);
    ASSERT_FALSE(plan.code.empty());
    EXPECT_EQ(plan.code.find('S') != std::string::npos, isSpam) << plan.code;
    last = plan.code;
  }
}

}  // namespace
