#include "host/window_picture.h"

#include "platform/vcl/forms.h"
#include "platform/win/wide.h"

namespace host {

bool SaveWindowPicture(const std::string& caption, const std::string& pngPath) {
  const win::WideString title = win::Utf8ToUtf16(caption);
  for (int i = 0; i < vcl::Screen->FormCount(); ++i) {
    vcl::TForm* form = vcl::Screen->Forms(i);
    if (form && form->Visible && form->Caption == title) return form->GrabToPng(pngPath);
  }
  return false;
}

}  // namespace host
