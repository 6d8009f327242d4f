// Small helpers for the texts and arguments the object model hands over.
#pragma once

#include <string>

#include "platform/com/com.h"

namespace addin {

// The text of a BSTR, which is freed.
inline std::u16string TakeWide(BSTR text) {
  std::u16string wide(text ? text : u"", text ? SysStringLen(text) : 0);
  SysFreeString(text);
  return wide;
}
inline std::string TakeUtf8(BSTR text) {
  std::string utf8 = com::Utf8FromBstr(text);
  SysFreeString(text);
  return utf8;
}

// An object argument of an event, through one level of by-reference.
inline IDispatch* ArgDispatch(VARIANT* arg) {
  if (!arg) return nullptr;
  if (arg->vt == (VT_VARIANT | VT_BYREF) && arg->pvarVal) arg = arg->pvarVal;
  if (arg->vt == VT_DISPATCH) return arg->pdispVal;
  if (arg->vt == (VT_DISPATCH | VT_BYREF) && arg->ppdispVal) return *arg->ppdispVal;
  return nullptr;
}

}  // namespace addin
