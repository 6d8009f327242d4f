// Feeds arbitrary bytes to the sample-spam reader as a file, and to the header
// parser as a transport-header text.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/win/paths.h"
#include "training/inet_headers.h"
#include "training/sample_spam.h"

namespace {

const std::string& Root() {
  static const std::string root = [] {
    char tmpl[] = "/tmp/qv_sample_spam_fuzz_XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    win::SetDriveRoot(made);
    return std::string(made);
  }();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(Root() + "/fuzz.hlq", std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  SampleSpamFile file;
  if (!file.Open("C:\\fuzz.hlq")) std::abort();
  (void)ReadSampleCount(file);
  std::size_t total = 0;
  std::string text;
  for (std::size_t records = 0; records <= size; ++records) {
    if (ReadSampleSpamRecord(file, &text) != SampleRecord::kText) break;
    total += text.size();
    std::string dressed = FillSampleSpamTemplate(text, "mx.example.net with ESMTP", "kim@example.org");
    if (dressed.size() > text.size() * 4) std::abort();
  }
  // The texts never hold more than the file.
  if (total > size) std::abort();

  std::optional<std::string> host, recipient;
  (void)ParseInetHeaders(bytes.c_str(), &host, &recipient);
  if (host && host->size() > size) std::abort();
  if (recipient && recipient->size() > size) std::abort();
  return 0;
}
