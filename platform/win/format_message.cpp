#include "platform/win/format_message.h"

#include <cstdlib>
#include <cstring>

#include "platform/win/wide.h"

namespace {

struct Message {
  DWORD code;
  const char* text;
};

// Windows error codes; an HRESULT of the form 0x8007xxxx uses the text of xxxx.
const Message kWin32[] = {
    {0, "The operation completed successfully."},
    {1, "Incorrect function."},
    {2, "The system cannot find the file specified."},
    {3, "The system cannot find the path specified."},
    {5, "Access is denied."},
    {6, "The handle is invalid."},
    {8, "Not enough memory resources are available to process this command."},
    {14, "Not enough memory resources are available to complete this operation."},
    {29, "The system cannot write to the specified device."},
    {30, "The system cannot read from the specified device."},
    {32, "The process cannot access the file because it is being used by another process."},
    {38, "Reached the end of the file."},
    {80, "The file exists."},
    {87, "The parameter is incorrect."},
    {112, "There is not enough space on the disk."},
    {122, "The data area passed to a system call is too small."},
    {145, "The directory is not empty."},
    {183, "Cannot create a file when that file already exists."},
    {206, "The filename or extension is too long."},
    {234, "More data is available."},
    {259, "No more data is available."},
    {1018, "Illegal operation attempted on a registry key that has been marked for deletion."},
    {1113, "No mapping for the Unicode character exists in the target multi-byte code page."},
};

const Message kHresult[] = {
    {0x00000001u, "Incorrect function."},
    {0x80004001u, "Not implemented"},
    {0x80004002u, "No such interface supported"},
    {0x80004003u, "Invalid pointer"},
    {0x80004004u, "Operation aborted"},
    {0x80004005u, "Unspecified error"},
    {0x8000FFFFu, "Catastrophic failure"},
    {0x80020001u, "Unknown interface."},
    {0x80020003u, "Member not found."},
    {0x80020004u, "Parameter not found."},
    {0x80020005u, "Type mismatch."},
    {0x80020006u, "Unknown name."},
    {0x80020008u, "Bad variable type."},
    {0x80020009u, "Exception occurred."},
    {0x8002000Bu, "Invalid index."},
    {0x8002000Eu, "Invalid number of parameters."},
    {0x8002000Fu, "Parameter not optional."},
    {0x8002802Bu, "Element not found."},
    {0x80040110u, "Class does not support aggregation (or class object is remote)"},
    {0x80040111u, "ClassFactory cannot supply requested class"},
    {0x80040154u, "Class not registered"},
    {0x80040200u, "No connection for this connection ID"},
    {0x80040201u, "Maximum number of connections for this connection point reached"},
    {0x80040202u, "Cannot connect to this interface"},
};

template <std::size_t N>
const char* Find(const Message (&table)[N], DWORD code) {
  for (const Message& m : table) {
    if (m.code == code) return m.text;
  }
  return nullptr;
}

}  // namespace

namespace win {

std::string SystemMessageText(DWORD code) {
  const char* text = nullptr;
  if ((code & 0xFFFF0000u) == 0x80070000u) {
    text = Find(kWin32, code & 0xFFFFu);
  } else if (code & 0x80000000u || code == 1) {
    text = Find(kHresult, code);
  }
  if (!text && code < 0x10000u) text = Find(kWin32, code);
  return text ? text : "";
}

}  // namespace win

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) {
  void* p = std::malloc(bytes ? bytes : 1);
  if (p && (flags & LMEM_ZEROINIT)) std::memset(p, 0, bytes);
  return p;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

namespace {

template <class C>
DWORD Deliver(DWORD flags, const std::basic_string<C>& text, C* buffer, DWORD size) {
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    auto* out = static_cast<C*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(C)));
    if (!out) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::copy(text.begin(), text.end(), out);
    out[text.size()] = 0;
    *reinterpret_cast<C**>(buffer) = out;
    return static_cast<DWORD>(text.size());
  }
  if (!buffer || size <= text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                     void*) {
  std::string text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? win::SystemMessageText(messageId) : "";
  if (text.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  return Deliver(flags, text + "\r\n", buffer, size);
}

DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size,
                     void*) {
  std::string text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? win::SystemMessageText(messageId) : "";
  if (text.empty()) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  return Deliver(flags, win::Utf8ToUtf16(text + "\r\n"), buffer, size);
}
