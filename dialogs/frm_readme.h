// TfrmReadme: shows "Readme.rtf" of the data directory, formatted and
// read-only. The file is read afresh at every showing and stays open, shared,
// while the window is visible.
#pragma once

#include <cstddef>
#include <string>

#include "platform/vcl/comctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win/types.h"

inline constexpr char kReadmeFileName[] = "Readme.rtf";

class TfrmReadme : public vcl::TForm {
 public:
  explicit TfrmReadme(vcl::TComponent* owner);
  ~TfrmReadme() override;
  TfrmReadme(const TfrmReadme&) = delete;
  TfrmReadme& operator=(const TfrmReadme&) = delete;

  void FormShow(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
  void FormResize(vcl::TObject* Sender);

  // True when the file is open for reading.
  bool OpenReadme();
  // Reads count bytes from the start of the file; false (box shown) on a read error.
  bool ReadReadme(std::size_t count, char* buffer);

  const std::string& ReadmePath() const { return readmePath_; }
  bool StreamOpen() const { return stream_ != INVALID_HANDLE_VALUE; }

  vcl::TRichEdit* RichEdit1 = nullptr;

 private:
  void CloseStream();

  std::string readmePath_;
  HANDLE stream_ = INVALID_HANDLE_VALUE;
};
