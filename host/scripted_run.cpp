#include "host/scripted_run.h"

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "host/installation.h"
#include "host/window_picture.h"
#include "platform/office/explorer_bars.h"
#include "platform/store/entry_id.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/dispatcher.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/scripted_user.h"
#include "services/record_log_format.h"

namespace host {
namespace {

// The add-in's controls, as it lays them out: on "Standard" the Spam, Non
// Spam and Performance buttons; on the menu bar its popup, then the popup's
// Settings, Training, Performance, Help, Readme and About items.
constexpr std::size_t kToolbarSpam = 0;
constexpr std::size_t kToolbarPerformance = 2;
constexpr std::size_t kMenuTraining = 2;
constexpr char kGraphCaption[] = "Quorvane Performance Graph";
constexpr char kTrainingForm[] = "frmTraining";

// Pumps the windows until done, or until the time is up.
bool PumpFor(const std::function<bool()>& done, long seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    vcl::PumpUntil(done, 1000);
  }
  return true;
}

vcl::TForm* FindForm(const char* name) {
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    vcl::TForm* form = vcl::Screen->Forms(i);
    if (form && form->Name == name) return form;
  }
  return nullptr;
}

std::string CaptionOf(const vcl::TForm& form, const char* control) {
  const vcl::TControl* c = form.FindChildControl(control);
  return c ? c->Caption.Utf8() : std::string();
}

// What the training window shows of the run, its clock aside: the cycle, the
// mails done, the percentage and bar, the items line and the status line.
std::string TrainingProgress() {
  const vcl::TForm* form = FindForm(kTrainingForm);
  if (!form) return std::string();
  std::string shown;
  for (const char* control : {"lblTrainingCycle", "lblSpamMails", "lblNormalMails", "lblPercentage",
                              "lblItems", "lblStatus"}) {
    shown += CaptionOf(*form, control);
    shown += '\n';
  }
  if (const auto* bar = dynamic_cast<const vcl::TProgressBar*>(form->FindChildControl("ProgressBar"))) {
    shown += std::to_string(bar->Position);
  }
  return shown;
}

// "n of m" with n = m > 0: the pass has learned every mail of its side.
bool AllOf(const std::string& counts) {
  const std::string::size_type of = counts.find(" of ");
  return of != std::string::npos && of > 0 && counts.substr(0, of) == counts.substr(of + 4) &&
         counts.substr(0, of) != "0";
}

// The person pressing a button once it can be pressed.
constexpr long kStartWaitSeconds = 60;
void PressWhenEnabled(vcl::ScriptedUser& user, vcl::TForm& form, const char* name,
                      std::vector<std::string>* notes) {
  vcl::TControl* button = form.FindChildControl(name);
  if (!button) {
    notes->push_back(std::string("no ") + name + " on " + form.Name);
    return;
  }
  // The pre-training window enables Start once its count is done.
  if (!PumpFor([&] { return button->Enabled && button->Showing(); }, kStartWaitSeconds)) {
    notes->push_back(std::string(name) + " on " + form.Name + " never became available");
    return;
  }
  user.Click(button);
}

// What the script met without planning it, with the captions of the boxes.
void Collect(const vcl::ScriptedUser& user, const char* phase, std::vector<std::string>* notes) {
  for (const std::string& p : user.Problems()) {
    std::string note = std::string(phase) + ": " + p;
    if (p.rfind("unplanned message box", 0) == 0) {
      for (const win::MessageBoxRequest& box : user.Boxes()) {
        if (p.find("\"" + box.text + "\"") != std::string::npos) {
          note += " captioned \"" + box.caption + "\"";
          break;
        }
      }
    }
    notes->push_back(note);
  }
}

bool Enabled(CommandBarControl* control) {
  VARIANT_BOOL on = VARIANT_FALSE;
  return control && SUCCEEDED(control->get_Enabled(&on)) && on != VARIANT_FALSE;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One new mail as it arrived.
struct Arrival {
  const LabeledMail* mail;
  std::string entryId;  // hexadecimal, as the add-in's record names it
  std::string print;
};

struct Record {
  std::string code, x, y;
};

// The first record of each EntryID in the record log: a new mail's verdict.
std::map<std::string, Record> FirstRecords(const std::string& path) {
  std::map<std::string, Record> records;
  const std::string log = ReadAll(path);
  for (std::size_t at = 0; at + record_log::kRecordSize <= log.size(); at += record_log::kRecordSize) {
    std::string line = log.substr(at, record_log::kRecordSize);
    line = line.substr(0, line.find_first_of(std::string("\r\0", 2)));
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    while (start <= line.size()) {
      const std::string::size_type tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    using namespace record_log;
    if (fields.size() <= kNonSpamScoreField) continue;
    records.emplace(fields[kEntryIdField],
                    Record{fields[kCodeField], fields[kSpamScoreField], fields[kNonSpamScoreField]});
  }
  return records;
}

}  // namespace

bool PumpWhileProgressing(const std::function<bool()>& done,
                          const std::function<std::string()>& progress,
                          std::chrono::milliseconds idleLimit) {
  // What the work shows is looked at a few times a second, not at every
  // event: the windows show progress on timers of 100 ms.
  constexpr auto kLookEvery = std::chrono::milliseconds(50);
  std::string last = progress();
  auto moved = std::chrono::steady_clock::now();
  auto looked = moved;
  const auto changed = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - looked < kLookEvery) return false;
    looked = now;
    return progress() != last;
  };
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        moved + idleLimit - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    vcl::PumpUntil([&] { return done() || changed(); }, left.count());
    std::string now = progress();
    if (now != last) {
      last = std::move(now);
      moved = std::chrono::steady_clock::now();
    }
  }
}

namespace {

class ScriptedRun {
 public:
  ScriptedRun(MailClient& client, const std::vector<LabeledMail>& newMail,
              const ScriptedRunOptions& options)
      : client_(client), newMail_(newMail), options_(options) {}

  bool Run(ScriptedRunReport* report, std::string* error) {
    start_ = std::chrono::steady_clock::now();
    const auto start = start_;
    if (!StartUp(error)) {
      *report = r_;
      return false;
    }
    toolbar_ = client_.AddinControls(office::kStandardBarName);
    if (toolbar_.size() <= kToolbarPerformance) {
      if (error) *error = "the add-in made no toolbar buttons";
      client_.Shutdown();
      *report = r_;
      return false;
    }
    Train();
    r_.trainingSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string why;
    if (r_.trained) {
      DeliverNewMail();
    } else if (!RefileHeldBack(client_.store(), Plan(), newMail_, &why)) {
      // Not filtered, so not lost: the mail held back goes back where it was.
      r_.notes.push_back(why);
    }
    CountWhereTheMailEnded();
    if (r_.trained && !options_.graphPng.empty()) PictureTheGraph();
    ShutDown();
    ListMisfiledMail();
    *report = r_;
    return true;
  }

 private:
  CommandBarControl* SpamButton() const { return toolbar_[kToolbarSpam].Get(); }
  StorePlan Plan() const {
    StorePlan plan;
    plan.spamFolder = options_.spamFolder;
    return plan;
  }

  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

  void PlanTrainingStart(vcl::ScriptedUser& user) {
    user.OnModal(kPreTrainingCaption, [this, &user](vcl::TForm& form) {
      r_.preTrainingShownSeconds = Seconds();
      PressWhenEnabled(user, form, "btnYes", &r_.notes);
      r_.preTrainingCountedSeconds = Seconds();
    });
  }

  // Notes each new step of the training window's status line.
  void MarkTraining() {
    const vcl::TForm* form = FindForm(kTrainingForm);
    if (!form) return;
    TrainingMark mark;
    mark.cycle = CaptionOf(*form, "lblTrainingCycle");
    mark.status = CaptionOf(*form, "lblStatus");
    mark.passComplete = AllOf(CaptionOf(*form, "lblNormalMails"));
    const std::vector<TrainingMark>& marks = r_.trainingMarks;
    if (!marks.empty() && marks.back().cycle == mark.cycle && marks.back().status == mark.status &&
        marks.back().passComplete == mark.passComplete) {
      return;
    }
    mark.seconds = Seconds();
    r_.trainingMarks.push_back(std::move(mark));
  }

  // At start-up without a trained base the add-in offers training: the
  // notice, then the first settings as they are, then Start.
  bool StartUp(std::string* error) {
    vcl::ScriptedUser user;
    user.OnModal("frmRetrain", [this, &user](vcl::TForm& form) {
      PressWhenEnabled(user, form, "btnNext", &r_.notes);
    });
    user.OnModal("frmSettings2", [this, &user](vcl::TForm& form) {
      PressWhenEnabled(user, form, "btnOK", &r_.notes);
    });
    PlanTrainingStart(user);
    if (!client_.LoadAddin(kAddinProgId, error)) {
      if (error && error->empty()) *error = "the mail client did not load the add-in";
      return false;
    }
    r_.connected = true;
    Collect(user, "start-up", &r_.notes);
    offered_ = user.PendingSteps() < 3;
    started_ = user.PendingSteps() == 0;
    return true;
  }

  void Train() {
    if (!offered_ && !Enabled(SpamButton())) {
      // Not trained yet and not offered: the Training command.
      std::vector<com::ComPtr<CommandBarControl>> menu = client_.AddinControls(office::kMenuBarName);
      vcl::ScriptedUser user;
      PlanTrainingStart(user);
      if (menu.size() > kMenuTraining) client_.Click(menu[kMenuTraining].Get());
      started_ = user.PendingSteps() == 0;
      Collect(user, "training command", &r_.notes);
    }
    r_.trainedBefore = !offered_ && Enabled(SpamButton());
    // However long the run takes, the wait goes on while its counts move.
    r_.trained = r_.trainedBefore ||
                 (started_ && PumpWhileProgressing(
                                  [this] { return Enabled(SpamButton()); },
                                  [this] {
                                    MarkTraining();
                                    return TrainingProgress();
                                  },
                                  std::chrono::seconds(options_.trainingTimeoutSeconds)));
    if (!r_.trained) {
      r_.notes.push_back(!started_ ? "training did not start"
                         : Enabled(SpamButton())
                             ? "training did not end with the filter enabled"
                             : "training stood still for " +
                                   std::to_string(options_.trainingTimeoutSeconds) +
                                   " s without ending");
    }
  }

  // New mail, one at a time, each filed before the next arrives.
  void DeliverNewMail() {
    for (const LabeledMail& mail : newMail_) {
      store::EntryId id;
      std::string why;
      const auto delivered = std::chrono::steady_clock::now();
      if (!client_.DeliverNewMail(mail.bytes, &id, &why)) {
        r_.notes.push_back(why);
        continue;
      }
      const auto deliveredIn = std::chrono::steady_clock::now() - delivered;
      store::ItemInfo info;
      std::string print = Fingerprint(mail.bytes);
      if (client_.store().GetItemInfo(id, &info).ok()) print = Fingerprint(ReadAll(info.path));
      arrivals_.push_back({&mail, store::EntryIdToHex(id), print});
      ++r_.delivered;
      ++(mail.spam ? r_.deliveredSpam : r_.deliveredHam);
      // The store announced the mail when it arrived; the add-in decides now.
      const auto deciding = std::chrono::steady_clock::now();
      vcl::ProcessMessages();
      RunUiTasks();
      r_.newMailMs.push_back(std::chrono::duration<double, std::milli>(
                                 deliveredIn + (std::chrono::steady_clock::now() - deciding))
                                 .count());
      // Mail arrives apart: no two new mails share a received time.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Each arrival is matched with a mail of the same bytes in the spam folder.
  void CountWhereTheMailEnded() {
    vcl::ProcessMessages();
    RunUiTasks();
    std::map<std::string, int> inSpam;
    const store::EntryId spamFolder = FindFolder(client_.store(), options_.spamFolder, false);
    for (const std::string& print : FolderFingerprints(client_.store(), spamFolder)) ++inSpam[print];
    for (const Arrival& a : arrivals_) {
      auto it = inSpam.find(a.print);
      const bool filedAsSpam = it != inSpam.end() && it->second > 0;
      if (filedAsSpam) {
        --it->second;
        ++r_.movedToSpam;
      }
      if (filedAsSpam != a.mail->spam) misfiled_.push_back(&a);
      if (filedAsSpam && !a.mail->spam) ++r_.falsePositives;
      if (!filedAsSpam && a.mail->spam) ++r_.falseNegatives;
    }
  }

  // Performance opens the graph, which loads the record log on its thread.
  void PictureTheGraph() {
    if (Enabled(toolbar_[kToolbarPerformance].Get())) {
      vcl::ScriptedUser user;
      client_.Click(toolbar_[kToolbarPerformance].Get());
      PumpFor([] { return false; }, 3);
      r_.graphSaved = SaveWindowPicture(kGraphCaption, options_.graphPng);
      Collect(user, "graph", &r_.notes);
    }
    if (!r_.graphSaved) r_.notes.push_back("the graph window could not be pictured");
  }

  void ShutDown() {
    {
      vcl::ScriptedUser user;
      client_.Shutdown();
      Collect(user, "shutdown", &r_.notes);
    }
    r_.canUnloadNow = client_.CanUnloadNow();
  }

  // After the shutdown, when the add-in has written its last record.
  void ListMisfiledMail() {
    std::map<std::string, Record> records;
    if (!options_.recordLogPath.empty()) records = FirstRecords(options_.recordLogPath);
    for (const Arrival* a : misfiled_) {
      MisfiledMail m;
      m.source = a->mail->source;
      m.spam = a->mail->spam;
      if (auto it = records.find(a->entryId); it != records.end()) {
        m.code = it->second.code;
        m.x = it->second.x;
        m.y = it->second.y;
      }
      r_.misfiled.push_back(std::move(m));
    }
  }

  MailClient& client_;
  const std::vector<LabeledMail>& newMail_;
  const ScriptedRunOptions& options_;
  ScriptedRunReport r_;
  std::vector<com::ComPtr<CommandBarControl>> toolbar_;
  bool offered_ = false, started_ = false;
  std::chrono::steady_clock::time_point start_;
  std::vector<Arrival> arrivals_;
  std::vector<const Arrival*> misfiled_;
};

}  // namespace

bool RunScripted(MailClient& client, const std::vector<LabeledMail>& newMail,
                 const ScriptedRunOptions& options, ScriptedRunReport* report,
                 std::string* error) {
  return ScriptedRun(client, newMail, options).Run(report, error);
}

}  // namespace host
