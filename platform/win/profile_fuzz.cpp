// Feeds arbitrary bytes to the language-file reader, through the parser and
// through the look-ups with small buffers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/win/wide.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const win::ProfileSection& s : win::ParseProfile(bytes)) {
    for (const win::ProfileEntry& e : s.entries) {
      if (e.key.find(u'\n') != std::u16string::npos) std::abort();
    }
  }

  static const std::string dir = [] {
    std::string d = "/tmp/qv_profile_fuzz_" + std::to_string(::getpid());
    ::mkdir(d.c_str(), 0700);
    win::SetDriveRoot(d);
    return d;
  }();
  std::FILE* f = std::fopen((dir + "/f.cfg").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  WCHAR buf[8];
  for (DWORD n : {1u, 2u, 8u}) {
    DWORD got = GetPrivateProfileStringW(u"Misc", u"Msg1", u"Default text", buf, n, u"C:\\f.cfg");
    if (got >= n || buf[got] != 0) std::abort();
    got = GetPrivateProfileStringW(u"Misc", nullptr, u"", buf, n, u"C:\\f.cfg");
    if (got >= n) std::abort();
    got = GetPrivateProfileStringW(nullptr, nullptr, u"", buf, n, u"C:\\f.cfg");
    if (got >= n) std::abort();
  }
  (void)GetPrivateProfileIntW(u"Misc", u"Number", 3, u"C:\\f.cfg");
  return 0;
}
