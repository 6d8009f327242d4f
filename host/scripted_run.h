// The scripted job: a user played by script trains the add-in through its
// pre-training window with the window's defaults, then new mail arrives and
// the add-in files it. What happened is told against the mails' known labels.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "host/corpus.h"
#include "host/mail_client.h"

namespace host {

// The pre-training window's caption; its Start button is "btnYes".
inline constexpr char kPreTrainingCaption[] = "Quorvane Training Settings";

struct ScriptedRunOptions {
  std::string spamFolder = "Spam";
  // The training wait ends when the run is done, or when the training
  // window's counts have stood still this long; never on total time.
  long trainingTimeoutSeconds = 900;
  std::string graphPng;  // where the graph's picture goes; empty for none
  // The add-in's record log (host path), read after the run for the scores
  // of misfiled mail; empty: not read.
  std::string recordLogPath;
};

// A new mail the filter put on the wrong side, with what the add-in's
// record of it says (empty when it wrote none).
struct MisfiledMail {
  std::string source;  // LabeledMail::source
  bool spam = false;   // its label
  std::string code;    // the record's class code ("NS", "NN", "WL", "NC")
  std::string x, y;    // the record's spam and non-spam scores, as written
};

// One step of the training window's status line (its cycle, and whether
// the pass has learned every non-spam mail), from when it first showed.
struct TrainingMark {
  double seconds = 0;  // since the run started
  std::string cycle, status;
  bool passComplete = false;
};

struct ScriptedRunReport {
  bool connected = false;
  bool trained = false;
  bool trainedBefore = false;  // a trained base opened at start-up
  double trainingSeconds = 0;
  // Since the run started: until the pre-training window showed, and until
  // its count was done (its Start button could be pressed).
  double preTrainingShownSeconds = 0, preTrainingCountedSeconds = 0;
  std::vector<TrainingMark> trainingMarks;  // in the order they showed
  std::vector<double> newMailMs;            // each new mail, delivery to decision
  std::size_t delivered = 0, deliveredSpam = 0, deliveredHam = 0;
  std::size_t movedToSpam = 0;     // new mails found in the spam folder afterwards
  std::size_t falsePositives = 0;  // non-spam moved to the spam folder
  std::size_t falseNegatives = 0;  // spam left outside it
  std::vector<MisfiledMail> misfiled;  // in the order the mails arrived
  bool graphSaved = false;
  HRESULT canUnloadNow = S_FALSE;  // after the client disconnected the add-in
  std::vector<std::string> notes;  // what the script met that it did not plan
};

// Pumps the windows until done() holds. The wait has no limit on its total
// time: it gives up only when progress() (what the work shows of itself) has
// not changed for idleLimit. True when done.
bool PumpWhileProgressing(const std::function<bool()>& done,
                          const std::function<std::string()>& progress,
                          std::chrono::milliseconds idleLimit);

// Connects the add-in (the client must not have loaded it yet), trains,
// delivers newMail in order and shuts the client down.
bool RunScripted(MailClient& client, const std::vector<LabeledMail>& newMail,
                 const ScriptedRunOptions& options, ScriptedRunReport* report,
                 std::string* error);

}  // namespace host
