#include "training/sample_spam.h"

#include <algorithm>
#include <limits>

#include "platform/win/file.h"
#include "platform/win/handle.h"
#include "training/sample_spam_format.h"
#include "training/training_status.h"

SharedText g_SampleSpamPath;

namespace {

constexpr std::size_t kBufferSize = 4096;

bool IsScanSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

SampleSpamFile::~SampleSpamFile() { Close(); }

bool SampleSpamFile::Open(const std::string& path) {
  Close();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    CloseHandle(h);
    return false;
  }
  handle_ = h;
  size_ = (static_cast<std::uint64_t>(high) << 32) | low;
  offset_ = 0;
  buffer_.clear();
  pos_ = 0;
  failed_ = false;
  return true;
}

void SampleSpamFile::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  size_ = offset_ = 0;
  buffer_.clear();
  pos_ = 0;
  failed_ = false;
}

bool SampleSpamFile::Rewind() {
  if (!IsOpen()) return false;
  if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    failed_ = true;
    return false;
  }
  offset_ = 0;
  buffer_.clear();
  pos_ = 0;
  failed_ = false;
  return true;
}

bool SampleSpamFile::Fill() {
  if (pos_ < buffer_.size()) return true;
  if (!IsOpen() || failed_) return false;
  offset_ += buffer_.size();
  buffer_.assign(kBufferSize, '\0');
  pos_ = 0;
  DWORD read = 0;
  if (!ReadFile(handle_, buffer_.data(), static_cast<DWORD>(buffer_.size()), &read, nullptr)) {
    read = 0;
    failed_ = true;
  }
  buffer_.resize(read);
  return read > 0;
}

std::uint64_t SampleSpamFile::Remaining() const {
  std::uint64_t at = offset_ + pos_;
  return at < size_ ? size_ - at : 0;
}

bool SampleSpamFile::AtEnd() { return !Fill(); }

int SampleSpamFile::ReadByte() {
  if (!Fill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_++]);
}

std::optional<std::int32_t> SampleSpamFile::ReadDecimal() {
  int c = ReadByte();
  while (c >= 0 && IsScanSpace(c)) c = ReadByte();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = ReadByte();
  }
  std::int64_t value = 0;
  bool digits = false, overflow = false;
  while (c >= '0' && c <= '9') {
    digits = true;
    if (!overflow) {
      value = value * 10 + (c - '0');
      if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) overflow = true;
    }
    c = ReadByte();
  }
  if (c >= 0) --pos_;  // the byte that ended the number stays unread
  if (!digits || overflow) return std::nullopt;
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::string SampleSpamFile::ReadBytes(std::uint64_t count) {
  std::string out;
  out.reserve(static_cast<std::size_t>(std::min(count, Remaining())));
  while (out.size() < count && Fill()) {
    std::size_t take = static_cast<std::size_t>(
        std::min<std::uint64_t>(count - out.size(), buffer_.size() - pos_));
    out.append(buffer_.data() + pos_, take);
    pos_ += take;
  }
  return out;
}

void SampleSpamFile::SkipToEnd() {
  if (!IsOpen()) return;
  offset_ = size_;
  buffer_.clear();
  pos_ = 0;
  failed_ = true;  // no further reads
}

int ReadSampleCount(SampleSpamFile& file) {
  std::optional<std::int32_t> count = file.ReadDecimal();
  return count && *count > 0 ? *count : 0;
}

SampleRecord ReadSampleSpamRecord(SampleSpamFile& file, std::string* text) {
  text->clear();
  if (file.AtEnd()) return SampleRecord::kEnd;
  for (;;) {
    int c = file.ReadByte();
    if (TrainingCancelRequested()) return SampleRecord::kCancelled;
    if (c < 0) return SampleRecord::kEnd;
    if (c == kSampleRecordMarker) break;
  }
  file.ReadByte();
  std::optional<std::int32_t> length = file.ReadDecimal();
  std::optional<std::int32_t> number = length ? file.ReadDecimal() : std::nullopt;
  if (!length || *length < 0 || !number) {
    file.SkipToEnd();
    return SampleRecord::kDamaged;
  }
  file.ReadByte();
  *text = file.ReadBytes(static_cast<std::uint64_t>(*length));
  return SampleRecord::kText;
}

std::string FillSampleSpamTemplate(std::string_view text, std::string_view host,
                                   std::string_view recipient) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with(kHostPlaceholder)) {
      out.append(host);
      i += kHostPlaceholder.size();
    } else if (rest.starts_with(kRecipientPlaceholder)) {
      out.append(recipient);
      i += kRecipientPlaceholder.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::optional<int> OpenSampleSpamCount(SampleSpamFile& file) {
  if (!file.IsOpen() && !file.Open(g_SampleSpamPath.Get())) return std::nullopt;
  return ReadSampleCount(file);
}
