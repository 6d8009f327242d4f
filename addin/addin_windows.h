// The long-lived windows of one connection: created hidden and without an
// owner when the add-in connects, shown again and again by the commands, and
// freed at teardown. Freeing a window stops the worker thread it runs (the
// pre-training count, the graph load) before it returns.
// A window that could not be made is absent: its command then does nothing
// (and without the About window the button faces stay empty).
#pragma once

#include <memory>

#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

namespace addin {

class TAddinWindows {
 public:
  TAddinWindows();
  ~TAddinWindows();  // FreeAll
  TAddinWindows(const TAddinWindows&) = delete;
  TAddinWindows& operator=(const TAddinWindows&) = delete;

  // The About window first: its image list gives the button faces.
  void CreateAbout();
  // The pre-training, training, settings and Readme windows and the graph
  // window (g_frmGraph). Throws when one cannot be made; the ones made stay.
  void CreateOthers();
  // Frees the pre-training, training, settings, About and Readme windows,
  // then the graph window.
  void FreeAll();

  // Face image `index` of the About window's image list.
  bool FaceBitmap(int index, vcl::TBitmap* out) const;

  // The pre-training window: resets it, starts its count and shows it
  // modally. True when it closed with Start (modal result 1).
  bool RunPreTraining(bool* deleteAttachments);
  void ShowTraining();
  // The settings window, modally; its modal result.
  int ShowOption();
  void ShowAbout(const std::string& version);
  void ShowReadme();
  // The graph window restored, shown and reloaded on the graph thread.
  void ShowGraph();

  bool HasPreTraining() const { return preTraining_ != nullptr; }
  bool HasTraining() const { return training_ != nullptr; }
  vcl::TForm* PreTraining() const { return preTraining_.get(); }
  vcl::TForm* Training() const { return training_.get(); }
  vcl::TForm* About() const { return about_.get(); }
  vcl::TForm* Readme() const { return readme_.get(); }
  vcl::TForm* Option() const { return option_.get(); }

 private:
  std::unique_ptr<vcl::TForm> preTraining_;
  std::unique_ptr<vcl::TForm> training_;
  std::unique_ptr<vcl::TForm> option_;
  std::unique_ptr<vcl::TForm> about_;
  std::unique_ptr<vcl::TForm> readme_;
};

}  // namespace addin
