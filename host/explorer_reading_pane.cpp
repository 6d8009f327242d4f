#include "host/explorer_reading_pane.h"

#include "host/explorer_message_list.h"
#include "platform/win/wide.h"

namespace host {
namespace {

constexpr int kLineHeight = 18, kCaptionWidth = 70, kMargin = 6;

}  // namespace

ExplorerReadingPane::ExplorerReadingPane(vcl::TWinControl* area) : area_(area) {
  Line(kMargin, u"From:", &from_);
  Line(kMargin + kLineHeight, u"Subject:", &subject_);
  Line(kMargin + 2 * kLineHeight, u"Received:", &received_);
  subject_->Font->Style = vcl::fsBold;
  body_ = area_->Add<vcl::TRichEdit>();
  const int top = kMargin + 3 * kLineHeight + kMargin;
  body_->SetBounds(0, top, area_->ClientWidth, area_->ClientHeight - top);
  body_->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight | vcl::akBottom;
  body_->ReadOnly = true;
  body_->ScrollBars = vcl::ssVertical;
  Clear(u"");
}

vcl::TLabel* ExplorerReadingPane::Line(int top, std::u16string_view caption, vcl::TLabel** value) {
  vcl::TLabel* name = area_->Add<vcl::TLabel>();
  name->Caption = caption;
  name->Left = kMargin;
  name->Top = top;
  vcl::TLabel* text = area_->Add<vcl::TLabel>();
  text->AutoSize = false;
  text->EllipsisPosition = vcl::epEndEllipsis;
  text->SetBounds(kMargin + kCaptionWidth, top, area_->ClientWidth - kCaptionWidth - 2 * kMargin, kLineHeight - 2);
  text->Anchors = vcl::akLeft | vcl::akTop | vcl::akRight;
  *value = text;
  return name;
}

void ExplorerReadingPane::Show(const store::Item& item) {
  const store::MailContent& c = item.content;
  std::string from = c.senderName;
  if (!c.senderEmail.empty()) from += from.empty() ? c.senderEmail : " <" + c.senderEmail + ">";
  from_->Caption = from;
  subject_->Caption = c.subject;
  received_->Caption = ReceivedText(item.info.receivedMicros);
  body_->Text = win::Utf8ToUtf16(c.body);
}

void ExplorerReadingPane::Clear(std::u16string_view note) {
  from_->Caption = u"";
  subject_->Caption = note;
  received_->Caption = u"";
  body_->Clear();
}

}  // namespace host
