// TfrmHelp: the review tip. It explains how to check and reclassify mails in
// the performance graph after training; Continue opens the graph, and the
// check box switches the tip off for later reviews (stored when it closes).
// Its texts are fixed English texts, not read from a language file.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TfrmHelp : public vcl::TForm {
 public:
  explicit TfrmHelp(vcl::TComponent* owner);
  ~TfrmHelp() override;
  TfrmHelp(const TfrmHelp&) = delete;
  TfrmHelp& operator=(const TfrmHelp&) = delete;

  void btnHelpClick(vcl::TObject* Sender);
  void btnContinueClick(vcl::TObject* Sender);
  void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);

  vcl::TLabel* Label4 = nullptr;
  vcl::TLabel* Label1 = nullptr;
  vcl::TLabel* Label5 = nullptr;
  vcl::TLabel* Label6 = nullptr;
  vcl::TLabel* Label7 = nullptr;
  vcl::TLabel* Label8 = nullptr;
  vcl::TImage* Image1 = nullptr;
  vcl::TCheckBox* chkHelp = nullptr;
  vcl::TButton* btnHelp = nullptr;
  vcl::TButton* btnContinue = nullptr;
};

// The tip's picture: the graph with the three regions worth checking ringed.
void DrawReviewPicture(vcl::TBitmap* bitmap);
