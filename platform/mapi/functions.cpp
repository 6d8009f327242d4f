// The MAPI helper functions: buffers, hexadecimal texts, one-property reads,
// whole-table reads, advise sinks and the rich-text stream.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <new>
#include <vector>

#include "platform/mapi/mapi.h"
#include "platform/mapi/props.h"
#include "platform/store/compressed_rtf.h"
#include "platform/store/entry_id.h"

namespace {

// Every MAPI buffer starts with this header; memory from MAPIAllocateMore hangs on it.
struct alignas(16) BufferHeader {
  std::uint64_t magic;
  std::vector<void*>* more;
};
constexpr std::uint64_t kBufferMagic = 0x4D41504942554646ull;  // "MAPIBUFF"

BufferHeader* HeaderOf(LPVOID buffer) {
  auto* h = reinterpret_cast<BufferHeader*>(static_cast<char*>(buffer) - sizeof(BufferHeader));
  return h->magic == kBufferMagic ? h : nullptr;
}


class AdviseSink : public com::ComObject<IMAPIAdviseSink> {
 public:
  AdviseSink(LPNOTIFCALLBACK callback, LPVOID context) : callback_(callback), context_(context) {}
  ULONG OnNotify(ULONG count, LPNOTIFICATION notifications) override {
    return static_cast<ULONG>(callback_(context_, count, notifications));
  }

 private:
  LPNOTIFCALLBACK callback_;
  LPVOID context_;
};

std::mutex g_formMutex;
std::function<void(const mapi::FormRequest&)> g_formHandler;
std::vector<mapi::FormRequest> g_shownForms;

}  // namespace

SCODE MAPIAllocateBuffer(ULONG size, LPVOID* buffer) {
  if (!buffer) return MAPI_E_INVALID_PARAMETER;
  *buffer = nullptr;
  if (HRESULT f = mapi::Fault("MAPIAllocateBuffer")) return f;
  void* mem = std::malloc(sizeof(BufferHeader) + size);
  if (!mem) return MAPI_E_NOT_ENOUGH_MEMORY;
  auto* h = new (mem) BufferHeader{kBufferMagic, nullptr};
  *buffer = reinterpret_cast<char*>(h) + sizeof(BufferHeader);
  return S_OK;
}

SCODE MAPIAllocateMore(ULONG size, LPVOID parent, LPVOID* buffer) {
  if (!buffer) return MAPI_E_INVALID_PARAMETER;
  *buffer = nullptr;
  BufferHeader* h = parent ? HeaderOf(parent) : nullptr;
  if (!h) return MAPI_E_INVALID_PARAMETER;
  if (HRESULT f = mapi::Fault("MAPIAllocateMore")) return f;
  void* mem = std::malloc(size ? size : 1);
  if (!mem) return MAPI_E_NOT_ENOUGH_MEMORY;
  try {
    if (!h->more) h->more = new std::vector<void*>;
    h->more->push_back(mem);
  } catch (const std::bad_alloc&) {
    std::free(mem);
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  *buffer = mem;
  return S_OK;
}

ULONG MAPIFreeBuffer(LPVOID buffer) {
  if (!buffer) return 0;
  BufferHeader* h = HeaderOf(buffer);
  if (!h) return 0;  // not ours: leaking beats freeing what we do not own
  if (h->more) {
    for (void* m : *h->more) std::free(m);
    delete h->more;
  }
  h->magic = 0;
  std::free(h);
  return 0;
}

void HexFromBin(LPBYTE bytes, int cb, LPTSTR text) {
  if (!text) return;
  std::string hex;
  if (bytes && cb > 0) hex = store::EntryIdToHex(std::string_view(reinterpret_cast<const char*>(bytes), cb));
  std::memcpy(text, hex.c_str(), hex.size() + 1);
}

BOOL FBinFromHex(LPTSTR text, LPBYTE bytes) {
  std::string out;
  if (!text || !bytes || !store::EntryIdFromHex(text, &out)) return FALSE;
  std::memcpy(bytes, out.data(), out.size());
  return TRUE;
}

HRESULT HrGetOneProp(LPMAPIPROP object, ULONG tag, LPSPropValue* prop) {
  if (!object || !prop) return MAPI_E_INVALID_PARAMETER;
  *prop = nullptr;
  if (HRESULT f = mapi::Fault("HrGetOneProp")) return f;
  SizedSPropTagArray(1, tags) = {1, {tag}};
  ULONG count = 0;
  LPSPropValue values = nullptr;
  HRESULT hr = object->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &values);
  if (FAILED(hr)) return hr;
  if (count != 1 || !values) {
    MAPIFreeBuffer(values);
    return MAPI_E_CALL_FAILED;
  }
  if (PROP_TYPE(values->ulPropTag) == PT_ERROR) {
    HRESULT err = values->Value.err;
    MAPIFreeBuffer(values);
    return err;
  }
  *prop = values;
  return S_OK;
}

HRESULT HrQueryAllRows(LPMAPITABLE table, LPSPropTagArray columns, LPSRestriction restriction,
                       LPSSortOrderSet sortOrder, LONG rowsMax, LPSRowSet* rows) {
  if (!table || !rows) return MAPI_E_INVALID_PARAMETER;
  *rows = nullptr;
  if (HRESULT f = mapi::Fault("HrQueryAllRows")) return f;
  if (sortOrder) return MAPI_E_TOO_COMPLEX;
  HRESULT hr = S_OK;
  if (columns && FAILED(hr = table->SetColumns(columns, 0))) return hr;
  if (restriction && FAILED(hr = table->Restrict(restriction, 0))) return hr;
  if (FAILED(hr = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr))) return hr;
  ULONG count = 0;
  if (FAILED(hr = table->GetRowCount(0, &count))) return hr;
  if (rowsMax > 0 && count > static_cast<ULONG>(rowsMax)) return MAPI_E_TABLE_TOO_BIG;
  return table->QueryRows(static_cast<LONG>(count), 0, rows);
}

void FreeProws(LPSRowSet rows) {
  if (!rows) return;
  for (ULONG i = 0; i < rows->cRows; ++i) MAPIFreeBuffer(rows->aRow[i].lpProps);
  MAPIFreeBuffer(rows);
}

ULONG UlRelease(LPVOID object) {
  return object ? static_cast<IUnknown*>(object)->Release() : 0;
}

HRESULT HrAllocAdviseSink(LPNOTIFCALLBACK callback, LPVOID context, LPMAPIADVISESINK* sink) {
  if (!callback || !sink) return MAPI_E_INVALID_PARAMETER;
  *sink = nullptr;
  if (HRESULT f = mapi::Fault("HrAllocAdviseSink")) return f;
  *sink = new AdviseSink(callback, context);
  return S_OK;
}

HRESULT WrapCompressedRTFStream(LPSTREAM compressed, ULONG flags, LPSTREAM* uncompressed) {
  if (!compressed || !uncompressed) return MAPI_E_INVALID_PARAMETER;
  *uncompressed = nullptr;
  if (HRESULT f = mapi::Fault("WrapCompressedRTFStream")) return f;
  if (flags & MAPI_MODIFY) return MAPI_E_NO_SUPPORT;
  std::string data;
  char chunk[8192];
  for (;;) {
    ULONG read = 0;
    HRESULT hr = compressed->Read(chunk, sizeof chunk, &read);
    if (FAILED(hr)) return hr;
    if (read == 0) break;
    data.append(chunk, read);
  }
  std::string text;
  if (!store::rtf::Decompress(data, &text).ok()) return MAPI_E_CORRUPT_DATA;
  *uncompressed = mapi::NewMemoryStream(std::move(text));
  return S_OK;
}

namespace mapi {

bool IsHexText(const char* text) {
  std::string bytes;
  return text && store::EntryIdFromHex(text, &bytes);
}

void SetFormHandler(std::function<void(const FormRequest&)> handler) {
  std::lock_guard<std::mutex> lock(g_formMutex);
  g_formHandler = std::move(handler);
}

std::vector<FormRequest> ShownForms() {
  std::lock_guard<std::mutex> lock(g_formMutex);
  return g_shownForms;
}

void ClearShownForms() {
  std::lock_guard<std::mutex> lock(g_formMutex);
  g_shownForms.clear();
}

// Called by the session's ShowForm.
void ShowFormRequest(const FormRequest& request) {
  std::function<void(const FormRequest&)> handler;
  {
    std::lock_guard<std::mutex> lock(g_formMutex);
    g_shownForms.push_back(request);
    handler = g_formHandler;
  }
  if (handler) handler(request);
}

}  // namespace mapi
