#include <ctime>

#include "platform/outlook/internal.h"
#include "platform/store/fault.h"

namespace outlook {

std::shared_ptr<store::MessageStore> Context::Find(const std::string& storeId) const {
  for (const auto& s : stores)
    if (s->storeId() == storeId) return s;
  return nullptr;
}

HRESULT Fault(const char* call) { return static_cast<HRESULT>(store::InjectedFault(call)); }

HRESULT FromStatus(const store::Status& status) {
  switch (status.code()) {
    case store::Status::Code::kOk: return S_OK;
    case store::Status::Code::kNotFound: return MakeHresult(0x8004010Fu);  // not found
    case store::Status::Code::kInvalidArgument: return E_INVALIDARG;
    default: return E_FAIL;
  }
}

BSTR Bstr(std::string_view utf8) { return com::BstrFromUtf8(utf8); }

std::string HexOf(const std::string& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xF]);
  }
  return out;
}

bool BytesOfHex(const std::string& hex, std::string* bytes) {
  auto val = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  if (hex.size() % 2) return false;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]), lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  *bytes = std::move(out);
  return true;
}

DATE OleDateFromUnixMicros(std::int64_t micros) {
  std::time_t secs = static_cast<std::time_t>(micros / 1000000);
  std::tm local{};
  localtime_r(&secs, &local);
  double localSeconds = static_cast<double>(micros) / 1e6 + static_cast<double>(local.tm_gmtoff);
  return localSeconds / 86400.0 + 25569.0;  // 1970-01-01 is day 25569 after 1899-12-30
}

bool IndexOf(const VARIANT& v, long* index) {
  switch (v.vt) {
    case VT_I2: *index = v.iVal; return true;
    case VT_I4: case VT_INT: *index = v.lVal; return true;
    case VT_UI4: case VT_UINT: *index = static_cast<long>(v.ulVal); return true;
    case VT_R8: *index = static_cast<long>(v.dblVal); return true;
    case VT_I8: *index = static_cast<long>(v.llVal); return true;
    default: return false;
  }
}

}  // namespace outlook
