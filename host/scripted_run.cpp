#include "host/scripted_run.h"

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "host/installation.h"
#include "host/window_picture.h"
#include "platform/office/explorer_bars.h"
#include "platform/vcl/dispatcher.h"
#include "platform/vcl/scripted_user.h"

namespace host {
namespace {

// The add-in's controls, as it lays them out: on "Standard" the Spam, Non
// Spam and Performance buttons; on the menu bar its popup, then the popup's
// Settings, Training, Performance, Help, Readme and About items.
constexpr std::size_t kToolbarSpam = 0;
constexpr std::size_t kToolbarPerformance = 2;
constexpr std::size_t kMenuTraining = 2;
constexpr char kGraphCaption[] = "Quorvane Performance Graph";

vcl::TControl* FindNamed(vcl::TWinControl* parent, const std::string& name) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    vcl::TControl* control = parent->Controls(i);
    if (control->Name == name) return control;
    if (auto* inner = dynamic_cast<vcl::TWinControl*>(control)) {
      if (vcl::TControl* found = FindNamed(inner, name)) return found;
    }
  }
  return nullptr;
}

// Pumps the windows until done, or until the time is up.
bool PumpFor(const std::function<bool()>& done, long seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    vcl::PumpUntil(done, 1000);
  }
  return true;
}

// The person pressing a button once it can be pressed.
void PressWhenEnabled(vcl::ScriptedUser& user, vcl::TForm& form, const char* name,
                      std::vector<std::string>* notes) {
  vcl::TControl* button = FindNamed(&form, name);
  if (!button) {
    notes->push_back(std::string("no ") + name + " on " + form.Name);
    return;
  }
  // The pre-training window enables Start once its count is done.
  if (!PumpFor([&] { return button->Enabled && button->Showing(); }, 60)) {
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

}  // namespace

bool RunScripted(MailClient& client, const std::vector<LabeledMail>& newMail,
                 const ScriptedRunOptions& options, ScriptedRunReport* report,
                 std::string* error) {
  ScriptedRunReport r;
  auto startTraining = [&](vcl::ScriptedUser& user) {
    user.OnModal(kPreTrainingCaption, [&](vcl::TForm& form) {
      PressWhenEnabled(user, form, "btnYes", &r.notes);
    });
  };
  const auto trainingStart = std::chrono::steady_clock::now();
  bool offered = false, started = false;
  {
    // At start-up without a trained base the add-in offers training: the
    // notice, then the first settings as they are, then Start.
    vcl::ScriptedUser user;
    user.OnModal("frmRetrain", [&](vcl::TForm& form) {
      PressWhenEnabled(user, form, "btnNext", &r.notes);
    });
    user.OnModal("frmSettings2", [&](vcl::TForm& form) {
      PressWhenEnabled(user, form, "btnOK", &r.notes);
    });
    startTraining(user);
    if (!client.LoadAddin(kAddinProgId, error)) {
      if (error && error->empty()) *error = "the mail client did not load the add-in";
      *report = r;
      return false;
    }
    r.connected = true;
    Collect(user, "start-up", &r.notes);
    offered = user.PendingSteps() < 3;
    started = user.PendingSteps() == 0;
  }

  std::vector<com::ComPtr<CommandBarControl>> toolbar = client.AddinControls(office::kStandardBarName);
  if (toolbar.size() <= kToolbarPerformance) {
    if (error) *error = "the add-in made no toolbar buttons";
    client.Shutdown();
    *report = r;
    return false;
  }
  CommandBarControl* spamButton = toolbar[kToolbarSpam].Get();
  if (!offered && !Enabled(spamButton)) {
    // Not trained yet and not offered: the Training command.
    std::vector<com::ComPtr<CommandBarControl>> menu = client.AddinControls(office::kMenuBarName);
    vcl::ScriptedUser user;
    startTraining(user);
    if (menu.size() > kMenuTraining) client.Click(menu[kMenuTraining].Get());
    started = user.PendingSteps() == 0;
    Collect(user, "training command", &r.notes);
  }
  r.trainedBefore = !offered && Enabled(spamButton);
  r.trained = r.trainedBefore ||
              (started && PumpFor([&] { return Enabled(spamButton); }, options.trainingTimeoutSeconds));
  r.trainingSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - trainingStart).count();
  if (!r.trained) {
    r.notes.push_back(started ? "training did not end with the filter enabled"
                              : "training did not start");
  }

  // New mail, one at a time, each filed before the next arrives.
  std::map<std::string, int> spamPrints, hamPrints;
  if (r.trained) {
    for (const LabeledMail& mail : newMail) {
      store::EntryId id;
      std::string why;
      if (!client.DeliverNewMail(mail.bytes, &id, &why)) {
        r.notes.push_back(why);
        continue;
      }
      store::ItemInfo info;
      std::string print = Fingerprint(mail.bytes);
      if (client.store().GetItemInfo(id, &info).ok()) print = Fingerprint(ReadAll(info.path));
      ++(mail.spam ? spamPrints : hamPrints)[print];
      ++r.delivered;
      ++(mail.spam ? r.deliveredSpam : r.deliveredHam);
      vcl::ProcessMessages();
      RunUiTasks();
      // Mail arrives apart: no two new mails share a received time.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  vcl::ProcessMessages();
  RunUiTasks();
  for (const std::string& print :
       FolderFingerprints(client.store(), FindFolder(client.store(), options.spamFolder, false))) {
    if (auto it = spamPrints.find(print); it != spamPrints.end() && it->second > 0) {
      --it->second;
      ++r.movedToSpam;
    } else if (auto ham = hamPrints.find(print); ham != hamPrints.end() && ham->second > 0) {
      --ham->second;
      ++r.movedToSpam;
      ++r.falsePositives;
    }
  }
  r.falseNegatives = r.deliveredSpam - (r.movedToSpam - r.falsePositives);

  if (r.trained && !options.graphPng.empty()) {
    // Performance opens the graph, which loads the record log on its thread.
    if (Enabled(toolbar[kToolbarPerformance].Get())) {
      vcl::ScriptedUser user;
      client.Click(toolbar[kToolbarPerformance].Get());
      PumpFor([] { return false; }, 3);
      r.graphSaved = SaveWindowPicture(kGraphCaption, options.graphPng);
      Collect(user, "graph", &r.notes);
    }
    if (!r.graphSaved) r.notes.push_back("the graph window could not be pictured");
  }

  {
    vcl::ScriptedUser user;
    client.Shutdown();
    Collect(user, "shutdown", &r.notes);
  }
  r.canUnloadNow = client.CanUnloadNow();
  *report = r;
  return true;
}

}  // namespace host
