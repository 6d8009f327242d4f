// Bstr: a BSTR owned for one scope. It frees its text when it goes, and when
// Put hands its slot to an out-parameter again; it is never copied.
#pragma once

#include <string>

#include "platform/com/com.h"

namespace com {

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(LPCOLESTR text) : p_(SysAllocString(text)) {}
  explicit Bstr(const std::string& utf8) : p_(BstrFromUtf8(utf8)) {}
  ~Bstr() { SysFreeString(p_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  // The slot an out-parameter fills; what it held is freed first.
  BSTR* Put() {
    SysFreeString(p_);
    p_ = nullptr;
    return &p_;
  }
  // The text, still owned here (null is the empty text).
  BSTR Get() const { return p_; }
  std::string Utf8() const { return Utf8FromBstr(p_); }
  std::u16string Wide() const {
    return p_ ? std::u16string(p_, SysStringLen(p_)) : std::u16string();
  }

 private:
  BSTR p_ = nullptr;
};

}  // namespace com
