#include "addin/addin_windows.h"

#include "addin/standard_folders.h"

#include "dialogs/frm_about.h"
#include "dialogs/frm_option.h"
#include "dialogs/frm_pre_training.h"
#include "dialogs/frm_readme.h"
#include "dialogs/frm_training.h"
#include "dialogs/spam_folder_check.h"
#include "graph/graph_window.h"
#include "platform/vcl/imglist.h"

namespace addin {

TAddinWindows::TAddinWindows() = default;

TAddinWindows::~TAddinWindows() { FreeAll(); }

void TAddinWindows::CreateAbout() {
  if (!about_) about_ = std::make_unique<TfrmAbout>(nullptr);
}

void TAddinWindows::CreateOthers() {
  if (!preTraining_) preTraining_ = std::make_unique<TfrmPreTraining>(nullptr);
  if (!training_) training_ = std::make_unique<TfrmTraining>(nullptr);
  if (!option_) option_ = std::make_unique<TfrmOption>(nullptr);
  if (!readme_) readme_ = std::make_unique<TfrmReadme>(nullptr);
  if (!g_frmGraph) g_frmGraph = new TfrmGraph(nullptr);
  // The settings windows refuse the client's own folders as the spam folder.
  dialogs::SetStandardFolderTest(&IsStandardFolderName);
}

void TAddinWindows::FreeAll() {
  dialogs::SetStandardFolderTest(nullptr);
  preTraining_.reset();
  training_.reset();
  option_.reset();
  about_.reset();
  readme_.reset();
  TfrmGraph* graph = g_frmGraph;
  g_frmGraph = nullptr;
  delete graph;
}

bool TAddinWindows::FaceBitmap(int index, vcl::TBitmap* out) const {
  auto* about = static_cast<TfrmAbout*>(about_.get());
  return about && about->ImageList1 && about->ImageList1->GetBitmap(index, out);
}

bool TAddinWindows::RunPreTraining(bool* deleteAttachments) {
  auto* window = static_cast<TfrmPreTraining*>(preTraining_.get());
  if (!window) return false;
  window->StartPreTraining();
  if (window->ShowModal() != 1) return false;
  *deleteAttachments = window->GetDelAttachment();
  return true;
}

void TAddinWindows::ShowTraining() {
  if (training_) training_->Show();
}

int TAddinWindows::ShowOption() { return option_ ? option_->ShowModal() : 0; }

void TAddinWindows::ShowAbout(const std::string& version) {
  auto* about = static_cast<TfrmAbout*>(about_.get());
  if (!about) return;
  if (about->lblAbout) about->lblAbout->Caption = TfrmAbout::AboutText(version);
  about->ShowModal();
}

void TAddinWindows::ShowReadme() {
  if (readme_) readme_->Show();
}

void TAddinWindows::ShowGraph() {
  if (!g_frmGraph) return;
  g_frmGraph->WindowState = vcl::wsNormal;
  g_frmGraph->Show();
  g_frmGraph->GenerateGraphNodeList(false);
}

}  // namespace addin
