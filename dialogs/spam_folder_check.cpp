#include "dialogs/spam_folder_check.h"

#include <utility>

#include "platform/win/message_box.h"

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

}  // namespace dialogs
