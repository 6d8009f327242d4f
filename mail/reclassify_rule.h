// What a correction relearns in the open base, decided from the mail's last
// record code and its entry code (the code of how it first entered the filter).
#pragma once

#include <string>
#include <string_view>

struct ReclassifyPlan {
  bool unlearnOld = false;  // unlearn the mail from the class opposite to the new one
  bool learnNew = false;    // learn the mail in the new class
  std::string code;         // the correction record's code; may be empty
  int row = 0;              // the rule that applied, for tests and traces
};

// isSpam: the new class. inDeletedItems: the mail sits in Deleted Items.
//
// Rules, first that applies:
//   1 no record: nothing learned, R(new)
//   2 in Deleted Items and already on the new side: nothing, the last code kept
//   3 a filtered mail (NN, NS): learned in the new class, R(new)
//   4 an earlier correction (RS, RN): undone, the code back to the entry code;
//     a training mail is moved back into the class asked for
//   5 a training mail (TS, TN, TF): moved from its old class to the new, R(new)
//   6 white-listed: nothing; RS for spam, the white-listed code kept for not spam
//   7 anything else: nothing, empty code
// A class is only unlearned when the history shows that the mail was learned in
// it: a correction repeated in the same direction changes nothing, a white-listed
// or unrecorded mail's correction is not undone in the base, and after a failed
// ("TF") record, whose class is not known, nothing is unlearned. A failed
// verification record with nothing before it is a training mail learned in a
// class no record names: its correction learns nothing either, so that undoing
// it has nothing to take out.
ReclassifyPlan PlanReclassification(bool isSpam, std::string_view entryCode,
                                    std::string_view lastCode, bool inDeletedItems);
