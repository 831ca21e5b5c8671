// The result of a registration step: an HRESULT for the host and, on
// failure, a one-line reason for the person reading standard error.
//
// Thread safety: a value type; distinct objects may be used on any thread.
#ifndef VORUREZE_SERVER_STATUS_H_
#define VORUREZE_SERVER_STATUS_H_

#include <string>
#include <utility>

#include "platform/com.h"

namespace server {

// HRESULT_FROM_WIN32 values the registration code reports. Each is
// 0x80070000 | the Win32 error number, so a Windows build returns the same
// numbers the system registry functions would.
inline constexpr HRESULT kKeyNotFound = static_cast<HRESULT>(0x80070002u);      // FILE_NOT_FOUND
inline constexpr HRESULT kInvalidData = static_cast<HRESULT>(0x8007000Du);      // INVALID_DATA
inline constexpr HRESULT kLockViolation = static_cast<HRESULT>(0x80070021u);    // LOCK_VIOLATION
inline constexpr HRESULT kRegistryCorrupt = static_cast<HRESULT>(0x800703F7u);  // REGISTRY_CORRUPT
inline constexpr HRESULT kRegistryIoFailed =
    static_cast<HRESULT>(0x800703F8u);  // REGISTRY_IO_FAILED

class Status {
 public:
  Status() = default;  // success
  Status(HRESULT code, std::string message) : code_(code), message_(std::move(message)) {}

  bool ok() const { return SUCCEEDED(code_); }
  HRESULT code() const { return code_; }
  const std::string& message() const { return message_; }

  // The same failure with `context` put in front of its reason.
  Status WithContext(const std::string& context) const {
    return ok() ? *this : Status(code_, context + ": " + message_);
  }

 private:
  HRESULT code_ = S_OK;
  std::string message_;
};

}  // namespace server

#endif  // VORUREZE_SERVER_STATUS_H_
