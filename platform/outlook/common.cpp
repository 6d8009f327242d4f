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
