// The arithmetic of a training run: thinning each side evenly to the number the
// user chose, balancing the spam side against the non-spam side (topped up with
// sample spam), and the interleaving of spam and non-spam steps in a pass.
#pragma once

#include <functional>
#include <optional>

#include "training/training_status.h"

// The share of a side's items to take: toUse / available as a 32-bit float;
// 0 when nothing was counted on that side, so nothing is taken.
float ThinningQuota(int toUse, int available);

// Whether the walk takes the item it has just counted (itemsSeen includes it):
// the side's quota is not yet met and the share taken stays under the quota.
bool TakesItem(int taken, int toUse, int itemsSeen, float quota);

struct TrainingBalance {
  int spamDocuments = 0;  // F: spam documents (real and sample) learned per pass
  int sampleSpams = 0;    // b: sample spams added to each pass
  float ratio = 0;        // N / F
  float spamFactor = 0;   // (S + b) / F
  float nonSpamFactor = 0;  // N / N
};

// Balances S spam against N non-spam mails taken. sampleCount, the samples the
// sample-spam file holds, is used only when S < N; the top-up is capped at
// N - S, so F never exceeds N. nullopt when there is no spam document at all
// (F < 1) or no non-spam mail.
std::optional<TrainingBalance> BalanceSides(int spamTaken, int nonSpamTaken, int sampleCount);

// Writes a balance into the status record (spamCount := F and the rest).
void StoreBalance(_TrainingStatusStruct& status, const TrainingBalance& balance);

// One step's work. spam(i) learns or verifies real spam mail i; sample() the
// next sample spam; nonSpam(j) non-spam mail j.
struct PassSteps {
  std::function<void(int)> spam;
  std::function<void()> sample;
  std::function<void(int)> nonSpam;
};

// One learning pass (or the verification, which is the same loop): starts with
// a non-spam step and keeps the non-spam steps per spam step close to `ratio`,
// reading F, N, the ratio and the factors from the status record and counting
// spamDone and nonSpamDone up in it. spamTaken is S. False when the pass saw
// the cancel flag and stopped.
bool RunInterleavedPass(_TrainingStatusStruct& status, int spamTaken, const PassSteps& steps);
