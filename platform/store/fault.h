// Fault injection for the mail store and the views over it. A test installs a
// hook; every store call asks it by operation name ("ReadItem", "Move",
// "ListItems", "Deliver", ...) and fails with Status::Injected when it answers
// non-zero. The MAPI and object-model layers ask the same hook with their own
// call names ("MAPILogonEx", "OpenEntry", "GetDefaultFolder", ...) and fail
// with the answer as their result code, so one hook reaches every layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace store {

// 0: let the call run; anything else: fail it (with that code where the
// layer has result codes).
using FaultHook = std::function<std::int32_t(std::string_view operation)>;

// Installs the hook for the whole process; null removes it. Thread-safe.
void SetFaultHook(FaultHook hook);

// The installed hook's answer for this operation; 0 without a hook.
std::int32_t InjectedFault(std::string_view operation);
inline bool FaultInjected(std::string_view operation) { return InjectedFault(operation) != 0; }

}  // namespace store
