// TfrmDisableMsg: the notice that filtering stays off until 100 non-spam
// mails have been collected. It only shows its two lines and offers OK and Help;
// whoever shows it decides when and keeps the date.
#pragma once

#include <string>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/tnt.h"

inline constexpr char kDisableMsgLanguageFile[] = "DisableMsg.cfg";

class TfrmDisableMsg : public vcl::TTntForm {
 public:
  explicit TfrmDisableMsg(vcl::TComponent* owner);
  TfrmDisableMsg(const TfrmDisableMsg&) = delete;
  TfrmDisableMsg& operator=(const TfrmDisableMsg&) = delete;

  void Button1Click(vcl::TObject* Sender);
  void Button2Click(vcl::TObject* Sender);

  vcl::TImage* Image1 = nullptr;
  vcl::TTntLabel* lblMsg = nullptr;  // upper line, key Label2
  vcl::TTntLabel* Label1 = nullptr;  // lower line, key Label1
  vcl::TTntButton* Button1 = nullptr;
  vcl::TTntButton* Button2 = nullptr;

 private:
  struct RowMargins {
    int left = 0, gap = 0, right = 0;
  };
  RowMargins Measure(vcl::TControl* label) const;
  void FitWidth(const RowMargins& upper, const RowMargins& lower);

  win::WideString langFile_;
};
