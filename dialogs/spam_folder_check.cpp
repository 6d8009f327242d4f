#include "dialogs/spam_folder_check.h"

#include <utility>

#include "dialogs/dialog_support.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/tnt.h"
#include "platform/win/message_box.h"
#include "services/ini_file.h"
#include "services/reg_func.h"

namespace dialogs {
namespace {
StandardFolderTest& Test() {
  static StandardFolderTest test;
  return test;
}
}  // namespace

void SetStandardFolderTest(StandardFolderTest test) { Test() = std::move(test); }

bool RefuseStandardFolderName(const std::u16string& name, const std::u16string& message) {
  const StandardFolderTest& test = Test();
  if (!test || !test(name)) return false;
  std::u16string text = message;
  if (std::size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, name);
  MessageBoxW(nullptr, text.c_str(), u"Quorvane", MB_OK);
  return true;
}

SpamFolderControls AddSpamFolderControls(vcl::TWinControl* form) {
  constexpr int kFolderHelpContext = 9;
  SpamFolderControls c{AddNamed<vcl::TTntCheckBox>(form, "chkWhiteList"),
                       AddNamed<vcl::TTntLabel>(form, "Label1"),
                       AddNamed<vcl::TEdit>(form, "txtSpamFolderName")};
  c.folderName->Hint = "Specify folder where all the spam mails will be stored";
  c.folderName->ShowHint = true;
  c.folderName->HelpContext = kFolderHelpContext;
  return c;
}

void LoadSpamFolderTexts(const TIniFileW& ini, const SpamFolderControls& c) {
  c.whiteList->Caption =
      ini.ReadString("CheckBox", "Caption",
                     "All emails received from contacts listed in the Address Book are Non-Spam");
  c.label->Caption = ini.ReadString("Label", "Label1", "Store new spam mail recieved into:");
}

void ShowSpamFolderSettings(const SpamFolderControls& c) {
  if (!g_RegFunc) return;
  c.whiteList->Checked = g_RegFunc->m_WhiteList != 0;
  // The stored name is UTF-8, the same form the folder look-up reads.
  c.folderName->Text = g_RegFunc->GetSpamFolderName();
}

bool SaveSpamFolderSettings(const SpamFolderControls& c, const std::u16string& emptyText,
                            const std::u16string& standardFolderText) {
  if (c.folderName->Text.IsEmpty()) {
    MessageBoxW(nullptr, emptyText.c_str(), u"Quorvane", MB_OK);
    c.folderName->SetFocus();
    return false;
  }
  if (RefuseStandardFolderName(c.folderName->Text.Get(), standardFolderText)) {
    c.folderName->SetFocus();
    return false;
  }
  if (g_RegFunc) {
    g_RegFunc->m_WhiteList = c.whiteList->Checked ? 1 : 0;
    g_RegFunc->SetSpamFolderName(c.folderName->Text.Utf8());
    g_RegFunc->SaveOptions();
  }
  return true;
}

}  // namespace dialogs
