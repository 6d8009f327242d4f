#include "mail/stream_read.h"

#include <vector>

HRESULT ReadWholeStream(IStream* stream, ULONG chunk, std::string& out) {
  out.clear();
  if (chunk == 0) return E_INVALIDARG;
  std::vector<char> buffer(chunk);
  for (;;) {
    ULONG read = 0;
    HRESULT hr = stream->Read(buffer.data(), chunk, &read);
    if (FAILED(hr)) return hr;
    if (read > chunk) read = chunk;
    if (read == 0) return S_OK;
    out.append(buffer.data(), read);
  }
}
