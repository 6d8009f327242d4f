// The verdict on one new mail: the engine's two scores against the threshold
// line y = A·x + B of the score plane, overruled by a failed classification
// and by the white list.
#pragma once

#include <string>

struct NewMailVerdict {
  const char* code;  // "NS", "NN", "WL" or "NC": the record's class code
  bool spam;         // true: the mail goes to the spam folder
  float x;           // spam score for the record
  float y;           // non-spam score for the record
};

// Scores of a mail that could not be classified.
inline constexpr float kUnclassifiedX = 0.1f;
inline constexpr float kUnclassifiedY = 0.5f;

// classified: the classification succeeded; whiteListed: the sender is in the
// address book and the white list is on. A and B are read only for the
// threshold test, fresh for every mail, so loadThresholds is called only then.
template <class LoadThresholds>
NewMailVerdict DecideNewMail(bool classified, bool whiteListed, float x, float y,
                             LoadThresholds&& loadThresholds) {
  if (!classified) return {"NC", false, kUnclassifiedX, kUnclassifiedY};
  if (whiteListed) return {"WL", false, x, y};
  double a = 0, b = 0;
  loadThresholds(&a, &b);
  // Strictly below the line is spam; a point on it is not.
  const bool spam = a * static_cast<double>(x) + b > static_cast<double>(y);
  return {spam ? "NS" : "NN", spam, x, y};
}
