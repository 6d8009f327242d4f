// The engine's interface: nine calls with integer results. Texts are byte texts
// (8-bit mail text) with their length in bytes. Every call catches every failure
// inside the engine and turns it into a result; none throws.
//
// Thread safety: the calls on the open base (open, close, relearn, unlearn,
// classify) serialise on the interface gate and may come from any thread. The
// training base is used by one thread at a time (the training run's) without
// the gate; only the save and reopen of KZFinishTraining take it.
#pragma once

enum KZResult : int {
  KZ_OK = 0,         // done
  KZ_FAILED = 1,     // a failure was caught inside the engine
  KZ_NO_BASE = 2,    // the base the call needs does not exist; nothing was done
  KZ_SPAM = 3,       // KZClassifyText: the text is spam
  KZ_NOT_SPAM = 4,   // KZClassifyText: the text is not spam
};

KZResult KZCreateBase(const char* dir);
KZResult KZOpenBase(const char* dir);
KZResult KZCloseBase();
KZResult KZLearnText(const char* text, unsigned length, bool isSpam);
KZResult KZLearnOpenBase(const char* text, unsigned length, bool isSpam);
KZResult KZUnlearnOpenBase(const char* text, unsigned length, bool isSpam);
KZResult KZNextPass();
KZResult KZFinishTraining();
KZResult KZClassifyText(const char* text, unsigned length, float* spamScore, float* nonSpamScore);

// Library load and unload: set up and tear down the gates and the rules.
void EngineApiInit();
void EngineApiExit();
