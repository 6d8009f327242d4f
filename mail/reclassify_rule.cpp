#include "mail/reclassify_rule.h"

#include "mail/record_line.h"

namespace {

bool Has(std::string_view code, char letter) { return code.find(letter) != std::string_view::npos; }

bool IsFilteredCode(std::string_view code) {
  return code == kCodeNewNonSpam || code == kCodeNewSpam;
}

bool IsTrainingCode(std::string_view code) {
  return code == kCodeTrainingSpam || code == kCodeTrainingNonSpam;
}

}  // namespace

ReclassifyPlan PlanReclassification(bool isSpam, std::string_view entryCode,
                                    std::string_view lastCode, bool inDeletedItems) {
  ReclassifyPlan plan;
  const std::string corrected = MakeReclassCode(isSpam);
  if (lastCode.empty()) {
    plan.row = 1;
    plan.code = corrected;
  } else if (inDeletedItems && Has(lastCode, 'S') == isSpam) {
    plan.row = 2;
    plan.code = std::string(lastCode);
  } else if (IsFilteredCode(lastCode)) {
    plan.row = 3;
    plan.learnNew = true;
    plan.code = corrected;
  } else if (Has(lastCode, 'R')) {
    plan.row = 4;
    if (Has(lastCode, 'S') == isSpam) {
      // The same correction again: the base already holds what it asks for.
      plan.code = std::string(lastCode);
    } else {
      plan.code = entryCode.empty() ? corrected : std::string(entryCode);
      if (IsFilteredCode(entryCode)) {
        plan.unlearnOld = true;
      } else if (IsTrainingCode(entryCode)) {
        plan.unlearnOld = true;
        plan.learnNew = true;
        // Back in its training class the mail is a training mail again;
        // otherwise it stays a correction.
        bool trainedAsSpam = entryCode == kCodeTrainingSpam;
        if (trainedAsSpam != isSpam) plan.code = corrected;
      }
      // A white-listed or unrecorded mail was never learned by its correction.
    }
  } else if (Has(lastCode, 'T')) {
    plan.row = 5;
    plan.code = corrected;
    if (IsTrainingCode(lastCode)) {
      // A training mail corrected into its own class stays as it is learned.
      bool learnedAsSpam = lastCode == kCodeTrainingSpam;
      if (learnedAsSpam != isSpam) {
        plan.unlearnOld = true;
        plan.learnNew = true;
      }
    } else if (!entryCode.empty()) {
      // A correction whose classification failed: learn, never unlearn.
      plan.learnNew = true;
    }
    // A failed verification ("TF" without an earlier record) does not say in
    // which class the training mail was learned: neither class is touched.
  } else if (Has(lastCode, 'W')) {
    plan.row = 6;
    // Spam is a correction; not spam is what a white-listed mail already is.
    plan.code = isSpam || Has(lastCode, 'S') ? corrected : std::string(lastCode);
  } else {
    plan.row = 7;
  }
  return plan;
}
