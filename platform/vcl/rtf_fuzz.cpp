// Feeds arbitrary bytes to the RTF reader and its two writers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/vcl/rtf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  vcl::rtf::Document doc = vcl::rtf::Parse(bytes);
  (void)vcl::rtf::ToPlainText(doc);
  (void)vcl::rtf::ToHtml(doc);
  return 0;
}
