#include "platform/mapi/stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace mapi {
namespace {

class MemoryStream : public com::ComObject<IStream> {
 public:
  MemoryStream(std::string bytes, bool writable) : bytes_(std::move(bytes)), writable_(writable) {}

  HRESULT Read(void* buffer, ULONG cb, ULONG* read) override {
    if (!buffer && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t n = pos_ < bytes_.size() ? std::min<std::size_t>(cb, bytes_.size() - pos_) : 0;
    if (n) std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    if (read) *read = static_cast<ULONG>(n);
    return S_OK;
  }
  HRESULT Write(const void* buffer, ULONG cb, ULONG* written) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!buffer && cb) return STG_E_INVALIDPOINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    if (pos_ > bytes_.size()) bytes_.resize(pos_);
    bytes_.replace(pos_, std::min<std::size_t>(cb, bytes_.size() - pos_),
                   static_cast<const char*>(buffer), cb);
    pos_ += cb;
    if (written) *written = cb;
    return S_OK;
  }
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    std::lock_guard<std::mutex> lock(mutex_);
    LONGLONG base = origin == STREAM_SEEK_SET   ? 0
                    : origin == STREAM_SEEK_CUR ? static_cast<LONGLONG>(pos_)
                    : origin == STREAM_SEEK_END ? static_cast<LONGLONG>(bytes_.size())
                                                : -1;
    if (base < 0) return STG_E_INVALIDFUNCTION;
    LONGLONG target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<std::size_t>(target);
    if (newPosition) newPosition->QuadPart = pos_;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER size) override {
    if (!writable_) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_.resize(static_cast<std::size_t>(size.QuadPart));
    return S_OK;
  }
  HRESULT Commit(DWORD) override { return S_OK; }

 private:
  std::mutex mutex_;
  std::string bytes_;
  std::size_t pos_ = 0;
  bool writable_;
};

}  // namespace

IStream* NewMemoryStream(std::string bytes, bool writable) {
  return new MemoryStream(std::move(bytes), writable);
}

}  // namespace mapi
