#include <cstddef>
#include <cstdint>
#include <cstring>

#include "mail/record_lookup.h"

namespace {

class BytesSource : public RecordSource {
 public:
  BytesSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }
  bool ReadAt(std::int64_t offset, std::size_t count, char* buffer) override {
    if (offset < 0 || static_cast<std::size_t>(offset) > size_) return false;
    std::size_t n = std::min(count, size_ - static_cast<std::size_t>(offset));
    std::memcpy(buffer, data_ + offset, n);
    std::memset(buffer + n, 0, count - n);
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

}  // namespace

// A record log of any content: the look-up reads whole records only.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BytesSource source(data, size);
  RecordCodes codes = FindRecordCodes(source, "Ann", "Hello", "38420.50000000000000");
  (void)codes;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)SplitRecordFields(text);
  return 0;
}
