#include "engine/kz_fuzz_input.h"

#include <cstdio>
#include <string>

#include "engine/kz_api.h"
#include "engine/kz_format.h"

namespace {

void Put(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

int OpenBaseFromBlob(const std::uint8_t* data, std::size_t size, const std::string& hostDir,
                     const char* windowsDir) {
  std::size_t head = size < kHeaderBytes ? size : kHeaderBytes;
  Put(hostDir + "/filterdb.kzd", data, head);
  Put(hostDir + "/filterdb.kzn", data + head, size - head);
  Put(hostDir + "/filterdb.kzs", data, 0);
  KZCloseBase();
  int result = KZOpenBase(windowsDir);
  if (result == KZ_OK) {
    static const char* texts[] = {"ab", "ba", "hello world, this is a text", "\xff\xfe\x01", "aaaaaaaaaa"};
    for (const char* t : texts) {
      float x = 0, y = 0;
      unsigned n = static_cast<unsigned>(std::string(t).size());
      KZClassifyText(t, n, &x, &y);
      KZLearnOpenBase(t, n, true);
      KZUnlearnOpenBase(t, n, false);
      KZUnlearnOpenBase(t, n, true);
    }
  }
  KZCloseBase();
  return result;
}
