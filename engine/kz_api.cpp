#include "engine/kz_api.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/kz_api_internal.h"
#include "engine/kz_base_file.h"
#include "engine/kz_filemap.h"
#include "engine/kz_format.h"
#include "engine/kz_gate.h"
#include "engine/kz_mnemora.h"
#include "engine/kz_prepare.h"
#include "engine/kz_rules.h"

namespace {

constexpr std::uint32_t kTrainingCapacity = 2000000;  // slots of a training base (80 MB, untouched up front)
constexpr std::uint32_t kTrainingThreshold = 2;       // both thresholds of a training base

// Made once and never destroyed: the engine closes nothing at unload, and a
// late caller at process exit must not find destroyed state.
struct EngineState {
  std::unique_ptr<KZMnemora> openBase;      // g_OpenBase
  std::unique_ptr<KZMnemora> trainingBase;  // g_TrainingBase
  std::optional<std::string> baseDir;       // g_BaseDir
  KZRules rules;                            // g_Rules
  KZGate* gate = nullptr;                   // g_ApiGate
};

EngineState& State() {
  static EngineState* state = new EngineState;
  return *state;
}

// The library is loaded once its static objects are made.
const bool g_Loaded = (EngineApiInit(), true);

KZGate& Gate() {
  KZGate* g = State().gate;
  if (!g) throw std::runtime_error("Engine not initialised.");
  return *g;
}

// An opened base is frozen and never grows its tree, so its node file is raised
// at most to the small capacity of the load-time rules, never to the training
// capacity that a cancelled or failed training run leaves in the rules.
KZRules OpenRules(KZRules rules) {
  rules.capacity = std::min(rules.capacity, KZRules{}.capacity);
  return rules;
}

const std::uint8_t* Bytes(const KZPrepared& p) { return p.bytes.get(); }

KZResult LearnIntoOpenBase(const char* text, unsigned length, bool isSpam, bool unlearn) {
  EngineState& s = State();
  try {
    KZGateHold hold(Gate());
    if (!s.openBase) return KZ_NO_BASE;
    KZPrepared p = PreprocessText(text, length);
    s.openBase->Learn(Bytes(p), p.length, isSpam, unlearn);
    return KZ_OK;
  } catch (...) {
    return KZ_FAILED;
  }
}

}  // namespace

void EngineApiInit() {
  EngineState& s = State();
  if (!s.gate) s.gate = new KZGate;
  FilemapGateInit();
  s.rules = KZRules{};
}

void EngineApiExit() {
  EngineState& s = State();
  delete s.gate;
  s.gate = nullptr;
  FilemapGateExit();
}

KZResult KZCreateBase(const char* dir) {
  EngineState& s = State();
  try {
    KZGateHold hold(Gate());
    s.rules.capacity = kTrainingCapacity;
    s.rules.headerThreshold = kTrainingThreshold;
    s.rules.nodeThreshold = kTrainingThreshold;
    try {
      if (!dir) throw std::invalid_argument("No directory.");
      s.trainingBase.reset();
      s.trainingBase = std::make_unique<KZMnemora>(s.rules);
      s.baseDir = dir;
      return KZ_OK;
    } catch (...) {
      s.trainingBase.reset();
      s.baseDir.reset();
      return KZ_FAILED;
    }
  } catch (...) {
    return KZ_FAILED;
  }
}

KZResult KZOpenBase(const char* dir) {
  EngineState& s = State();
  try {
    KZGateHold hold(Gate());
    bool remembered = dir && s.baseDir && *s.baseDir == dir;
    // Success only with this directory's base open: the remembered directory
    // alone may be a training run's target that holds no saved base yet.
    if (remembered && s.openBase && s.openBase->Directory() == dir) return KZ_OK;
    try {
      if (!dir) throw std::invalid_argument("No directory.");
      if (!remembered) s.baseDir.reset();
      s.openBase.reset();
      RecoverBaseFiles(dir);
      s.openBase = std::make_unique<KZMnemora>(dir, kBaseName, 'w', OpenRules(s.rules));
      s.baseDir = dir;
      return KZ_OK;
    } catch (...) {
      s.openBase.reset();
      // A training run still needs its directory to save into.
      if (!(remembered && s.trainingBase)) s.baseDir.reset();
      return KZ_FAILED;
    }
  } catch (...) {
    return KZ_FAILED;
  }
}

KZResult KZCloseBase() {
  EngineState& s = State();
  try {
    KZGateHold hold(Gate());
    s.baseDir.reset();
    s.openBase.reset();
    return KZ_OK;
  } catch (...) {
    return KZ_FAILED;
  }
}

KZResult KZLearnText(const char* text, unsigned length, bool isSpam) {
  EngineState& s = State();
  // The training base belongs to the training thread and is used without the gate.
  if (s.trainingBase) {
    try {
      KZPrepared p = PreprocessText(text, length);
      s.trainingBase->Learn(Bytes(p), p.length, isSpam, false);
      return KZ_OK;
    } catch (...) {
      return KZ_FAILED;
    }
  }
  return LearnIntoOpenBase(text, length, isSpam, false);
}

KZResult KZLearnOpenBase(const char* text, unsigned length, bool isSpam) {
  return LearnIntoOpenBase(text, length, isSpam, false);
}

KZResult KZUnlearnOpenBase(const char* text, unsigned length, bool isSpam) {
  return LearnIntoOpenBase(text, length, isSpam, true);
}

KZResult KZNextPass() {
  EngineState& s = State();
  if (!s.trainingBase) return KZ_NO_BASE;
  try {
    s.trainingBase->NextPass();
    return KZ_OK;
  } catch (...) {
    return KZ_FAILED;
  }
}

KZResult KZFinishTraining() {
  EngineState& s = State();
  if (!s.trainingBase) return KZ_NO_BASE;
  try {
    // A base finished before a failed save is saved as it is, not finished twice.
    if (!s.trainingBase->Finished()) s.trainingBase->Finish();
  } catch (...) {
    return KZ_FAILED;
  }
  try {
    KZGateHold hold(Gate());
    // Nothing is deleted until the new files are safely written beside the old.
    if (!s.baseDir) return KZ_FAILED;
    std::string dir = *s.baseDir;
    CheckBaseDirectory(dir.c_str());
    RecoverBaseFiles(dir.c_str());  // an interrupted replacement is settled before new files are written
    try {
      SaveTempBaseFiles(*s.trainingBase, dir.c_str());
    } catch (...) {
      RemoveTempBaseFiles(dir.c_str());
      throw;
    }
    s.openBase.reset();  // its mappings hold the files the renames replace
    try {
      CommitBaseFiles(dir.c_str());
    } catch (...) {
      RemoveTempBaseFiles(dir.c_str());
      throw;
    }
    s.trainingBase.reset();
    s.rules.capacity = 0;
    s.openBase = std::make_unique<KZMnemora>(dir.c_str(), kBaseName, 'w', s.rules);
    return KZ_OK;
  } catch (...) {
    return KZ_FAILED;
  }
}

KZResult KZClassifyText(const char* text, unsigned length, float* spamScore, float* nonSpamScore) {
  EngineState& s = State();
  try {
    KZGateHold hold(Gate());
    if (!s.openBase) return KZ_NO_BASE;
    KZPrepared p = PreprocessText(text, length);
    float spam = 0.0f;
    float nonSpam = 0.0f;
    bool isSpam = s.openBase->Classify(Bytes(p), p.length, &spam, &nonSpam);
    if (spamScore) *spamScore = spam;
    if (nonSpamScore) *nonSpamScore = nonSpam;
    return isSpam ? KZ_SPAM : KZ_NOT_SPAM;
  } catch (...) {
    return KZ_FAILED;
  }
}

KZRules EngineRules() {
  KZGateHold hold(Gate());
  return State().rules;
}

void EngineReset() {
  EngineState& s = State();
  KZGateHold hold(Gate());
  s.openBase.reset();
  s.trainingBase.reset();
  s.baseDir.reset();
  s.rules = KZRules{};
}

void EngineForgetBaseDir() {
  KZGateHold hold(Gate());
  State().baseDir.reset();
}

KZMnemora* EngineOpenBase() { return State().openBase.get(); }
KZMnemora* EngineTrainingBase() { return State().trainingBase.get(); }
