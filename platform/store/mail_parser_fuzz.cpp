#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/store/compressed_rtf.h"
#include "platform/store/mail_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  store::MailContent mail;
  if (store::ParseMail(input, &mail).ok() && !mail.rtfCompressed().empty()) {
    std::string rtf;
    if (!store::rtf::Decompress(mail.rtfCompressed(), &rtf).ok()) __builtin_trap();
  }
  std::string rewritten;
  store::RemoveAttachments(input, {}, &rewritten);
  store::HtmlToText(input);
  return 0;
}
