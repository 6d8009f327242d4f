// The explorer's reading pane: the selected mail's From, Subject and
// Received lines above its text (the text part, or the HTML part as plain
// text), read-only. It shows one mail; with none or several selected it
// says so.
#pragma once

#include <memory>

#include "platform/store/message_store.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"

namespace host {

class ExplorerReadingPane {
 public:
  // Fills `area` (a panel the window places) with the pane's controls.
  explicit ExplorerReadingPane(vcl::TWinControl* area);
  ExplorerReadingPane(const ExplorerReadingPane&) = delete;
  ExplorerReadingPane& operator=(const ExplorerReadingPane&) = delete;

  void Show(const store::Item& item);
  // No mail shown; `note` says why ("3 mails selected").
  void Clear(std::u16string_view note);

  std::u16string FromText() const { return from_->Caption; }
  std::u16string SubjectText() const { return subject_->Caption; }
  std::u16string BodyText() const { return body_->PlainText(); }

 private:
  vcl::TLabel* Line(int top, std::u16string_view caption, vcl::TLabel** value);

  vcl::TWinControl* area_;
  vcl::TLabel* from_ = nullptr;
  vcl::TLabel* subject_ = nullptr;
  vcl::TLabel* received_ = nullptr;
  vcl::TRichEdit* body_ = nullptr;
};

}  // namespace host
