// IStream: the byte stream through which large properties and rich-text
// bodies are read.
#pragma once

#include <string>

#include "platform/com/com.h"

struct LARGE_INTEGER {
  LONGLONG QuadPart;
};
struct ULARGE_INTEGER {
  ULONGLONG QuadPart;
};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr HRESULT STG_E_INVALIDFUNCTION = MakeHresult(0x80030001u);
inline constexpr HRESULT STG_E_ACCESSDENIED = MakeHresult(0x80030005u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = MakeHresult(0x80030009u);

struct IStream : IUnknown {
  static constexpr IID kIid = com::Guid("7D5E2C10-3B8A-4F61-9C2E-51A0B3C4D001");
  using Base = IUnknown;

  // Reads up to cb bytes; *read (may be null) gets the count, 0 at the end.
  virtual HRESULT Read(void* buffer, ULONG cb, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG cb, ULONG* written) = 0;
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
};
using LPSTREAM = IStream*;
inline constexpr IID IID_IStream = IStream::kIid;

namespace mapi {

// A stream over bytes held in memory; read-only unless `writable`.
IStream* NewMemoryStream(std::string bytes, bool writable = false);

}  // namespace mapi
