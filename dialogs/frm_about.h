// TfrmAbout: the About box with its one text line, and the image list that
// holds the faces of every toolbar, menu and context-menu button (a picture
// followed by its mask, except image 14).
#pragma once

#include <memory>
#include <string>

#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"

// Indexes into ImageList1.
inline constexpr int kImageSpam = 0;
inline constexpr int kImageNonSpam = 2;
inline constexpr int kImageSettings = 4;
inline constexpr int kImageTraining = 6;
inline constexpr int kImagePerformance = 8;
inline constexpr int kImageHelp = 10;
inline constexpr int kImageAbout = 12;
inline constexpr int kImageAlert = 14;  // used by no button
inline constexpr int kImageReadme = 15;
inline constexpr int kButtonFaceCount = 17;

// The version part of the About text holds at most this many characters.
inline constexpr std::size_t kAboutVersionLength = 15;

class TfrmAbout : public vcl::TForm {
 public:
  explicit TfrmAbout(vcl::TComponent* owner);
  ~TfrmAbout() override;
  TfrmAbout(const TfrmAbout&) = delete;
  TfrmAbout& operator=(const TfrmAbout&) = delete;

  // The About text for a version text (cut to its first 15 characters).
  static std::string AboutText(const std::string& version);
  // What the About command does: the "Version" setting into the label, then
  // the box, modal, until its close box.
  void ShowAbout();

  vcl::TLabel* lblAbout = nullptr;
  std::unique_ptr<vcl::TImageList> ImageList1;
};
