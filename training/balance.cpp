#include "training/balance.h"

#include <algorithm>

float ThinningQuota(int toUse, int available) {
  if (available < 1) return 0.0f;
  return static_cast<float>(toUse) / static_cast<float>(available);
}

bool TakesItem(int taken, int toUse, int itemsSeen, float quota) {
  if (taken == toUse || itemsSeen < 1) return false;
  return static_cast<double>(taken) / static_cast<double>(itemsSeen) < static_cast<double>(quota);
}

std::optional<TrainingBalance> BalanceSides(int spamTaken, int nonSpamTaken, int sampleCount) {
  TrainingBalance b;
  if (spamTaken > nonSpamTaken) {
    b.spamDocuments = nonSpamTaken;
  } else if (spamTaken < nonSpamTaken) {
    b.sampleSpams = std::clamp(sampleCount, 0, nonSpamTaken - spamTaken);
    b.spamDocuments = spamTaken + b.sampleSpams;
  } else {
    b.spamDocuments = spamTaken;
  }
  if (b.spamDocuments < 1 || nonSpamTaken < 1) return std::nullopt;
  b.ratio = static_cast<float>(nonSpamTaken) / static_cast<float>(b.spamDocuments);
  b.spamFactor = static_cast<float>(spamTaken + b.sampleSpams) / static_cast<float>(b.spamDocuments);
  b.nonSpamFactor = static_cast<float>(nonSpamTaken) / static_cast<float>(nonSpamTaken);
  return b;
}

void StoreBalance(_TrainingStatusStruct& status, const TrainingBalance& balance) {
  status.spamCount = balance.spamDocuments;
  status.sampleSpamUsed = balance.sampleSpams;
  status.ratio = balance.ratio;
  status.spamFactor = balance.spamFactor;
  status.nonSpamFactor = balance.nonSpamFactor;
}

bool RunInterleavedPass(_TrainingStatusStruct& status, int spamTaken, const PassSteps& steps) {
  const int spamDocs = status.spamCount;
  const int nonSpamMails = status.nonSpamCount;
  const double ratio = status.ratio;
  const double spamFactor = status.spamFactor;
  const double nonSpamFactor = status.nonSpamFactor;
  int i = 0, j = 0;  // spam documents and non-spam mails done
  int k = 1, K = 1;  // spam and non-spam steps
  do {
    if (TrainingCancelRequested()) return false;
    if (static_cast<double>(K) / k > ratio) {
      if (k > i * spamFactor && i < spamDocs) {
        if (k <= spamTaken) {
          if (steps.spam) steps.spam(i);
        } else if (steps.sample) {
          steps.sample();
        }
        ++i;
        status.spamDone = i;
      }
      ++k;
    } else {
      if (K > j * nonSpamFactor && j < nonSpamMails) {
        if (steps.nonSpam) steps.nonSpam(j);
        ++j;
        status.nonSpamDone = j;
      }
      ++K;
    }
    status.learningStarted = 1;
  } while (i < spamDocs || j < nonSpamMails);
  return true;
}
