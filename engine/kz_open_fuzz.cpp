// Opens hostile base files: the process must neither crash nor hang, and a
// rejected base must leave nothing mapped.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/kz_filemap.h"
#include "engine/kz_fuzz_input.h"
#include "engine/kz_trace.h"
#include "platform/win/file.h"
#include "platform/win/paths.h"

namespace {

std::string& HostDir() {
  static std::string* dir = [] {
    char tmpl[] = "/tmp/qv_kzfuzz_XXXXXX";
    static std::string root = ::mkdtemp(tmpl);
    std::atexit([] { std::filesystem::remove_all(root); });
    win::SetDriveRoot(root);
    win::CreateDirectoryTree("C:\\DB");
    KZTraceEnable(false);
    return new std::string(root + "/DB");
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  OpenBaseFromBlob(data, size, HostDir(), "C:\\DB\\");
  if (KZFilemap::HeldCount() != 0) std::abort();  // a mapping leaked
  return 0;
}
