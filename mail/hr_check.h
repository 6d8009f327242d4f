// The failed-call box for object-model calls: a failed result is shown at
// once, captioned "HRCHECK: ", with the call, its result and its place in the
// source. OK goes on with the failed result; Cancel abandons the operation,
// which then ends through its own catch-all.
#pragma once

#include <stdexcept>

#include "platform/com/com.h"

// Thrown when the user abandons an operation in the failed-call box.
class HrCheckAbandoned : public std::runtime_error {
 public:
  HrCheckAbandoned() : std::runtime_error("HRCHECK abandoned") {}
};

HRESULT HrCheck(HRESULT hr, const char* call, const char* file, int line);

#define HRCHECK(call) HrCheck((call), #call, __FILE__, __LINE__)
