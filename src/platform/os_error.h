// The failure of one operating-system call, as the caller's error values
// carry it: the OS's numeric code (an HRESULT, NTSTATUS or Win32 error) and
// its own description.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace vx::platform {

struct OsError {
  std::uint32_t code = 0;
  std::string message;

  // "{message} (0x{code, 8 hex digits})", e.g. "Element not found. (0x80070490)".
  std::string display() const {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return message + " (" + hex + ")";
  }

  friend bool operator==(const OsError&, const OsError&) = default;
};

// Win32 codes the callers recognise.
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorNotSupported = 50;
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): the answer for "no such element".
inline constexpr std::uint32_t kHresultNotFound = 0x80070490;
// HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED).
inline constexpr std::uint32_t kHresultNotSupported = 0x80070032;

}  // namespace vx::platform
