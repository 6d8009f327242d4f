// Result of a mail-store call: OK, or a failure kind with a short message.
#pragma once

#include <string>
#include <utility>

namespace store {

class Status {
 public:
  enum class Code { kOk, kNotFound, kIoError, kCorrupt, kInvalidArgument, kExists, kInjected };

  Status() = default;
  static Status OK() { return Status(); }
  static Status NotFound(std::string msg) { return Status(Code::kNotFound, std::move(msg)); }
  static Status IoError(std::string msg) { return Status(Code::kIoError, std::move(msg)); }
  static Status Corrupt(std::string msg) { return Status(Code::kCorrupt, std::move(msg)); }
  static Status InvalidArgument(std::string msg) {
    return Status(Code::kInvalidArgument, std::move(msg));
  }
  static Status Exists(std::string msg) { return Status(Code::kExists, std::move(msg)); }
  // A failure that a test asked for (see fault.h).
  static Status Injected(std::string msg) { return Status(Code::kInjected, std::move(msg)); }

  bool ok() const { return code_ == Code::kOk; }
  bool IsNotFound() const { return code_ == Code::kNotFound; }
  bool IsCorrupt() const { return code_ == Code::kCorrupt; }
  bool IsInjected() const { return code_ == Code::kInjected; }
  Code code() const { return code_; }
  const std::string& message() const { return msg_; }

 private:
  Status(Code code, std::string msg) : code_(code), msg_(std::move(msg)) {}
  Code code_ = Code::kOk;
  std::string msg_;
};

}  // namespace store
