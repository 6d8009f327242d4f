#include "mail/stream_read.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mail/record_line.h"
#include "services/record_log_format.h"

namespace {

// A stream that gives its bytes in short pieces and may lie about the count.
class PiecesStream : public com::ComObject<IStream> {
 public:
  PiecesStream(std::string bytes, ULONG piece, ULONG overReport, int failAt = -1)
      : bytes_(std::move(bytes)), piece_(piece), overReport_(overReport), failAt_(failAt) {}
  HRESULT Read(void* buffer, ULONG cb, ULONG* read) override {
    if (calls_++ == failAt_) return E_FAIL;
    ULONG n = std::min<ULONG>({cb, piece_, static_cast<ULONG>(bytes_.size() - pos_)});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    if (read) *read = n == 0 ? 0 : n + overReport_;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }

 private:
  std::string bytes_;
  ULONG piece_;
  ULONG overReport_;
  int failAt_;
  int calls_ = 0;
  std::size_t pos_ = 0;
};

std::string Bytes(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(ReadWholeStream, ShortReadsBeforeTheEndAreNotTheEnd) {
  for (std::size_t size : {0u, 1u, 16383u, 16384u, 16385u, 50000u}) {
    com::ComPtr<IStream> s = com::ComPtr<IStream>::Adopt(new PiecesStream(Bytes(size), 1000, 0));
    std::string out;
    ASSERT_EQ(ReadWholeStream(s.Get(), 16384, out), S_OK);
    EXPECT_EQ(out, Bytes(size)) << size;
  }
}

TEST(ReadWholeStream, OverReportedCountsNeverReachPastTheBuffer) {
  com::ComPtr<IStream> s =
      com::ComPtr<IStream>::Adopt(new PiecesStream(Bytes(5000), 2047, 100000));
  std::string out;
  ASSERT_EQ(ReadWholeStream(s.Get(), 2047, out), S_OK);
  // Three reads, each taken as at most one whole chunk.
  EXPECT_EQ(out.size(), 3u * 2047u);
  EXPECT_EQ(out.substr(0, 2047), Bytes(2047));
}

TEST(ReadWholeStream, FailureIsPassedOn) {
  com::ComPtr<IStream> s =
      com::ComPtr<IStream>::Adopt(new PiecesStream(Bytes(5000), 100, 0, 3));
  std::string out;
  EXPECT_EQ(ReadWholeStream(s.Get(), 2047, out), E_FAIL);
}

// The record writer and the look-up must clean texts alike.
TEST(RecordFieldText, SameAsTheRecordLogsOwnCleaning) {
  for (std::string text : {std::string("plain"), std::string("a\tb\r\nc"), std::string("x\0y", 3),
                           std::string("\xc3\xa9t\xc3\xa9"), std::string()}) {
    EXPECT_EQ(RecordFieldText(text), record_log::CleanRecordField(text));
  }
}

}  // namespace
