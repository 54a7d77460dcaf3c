// What the Windows file-system facilities share: long-path names, Win32
// errors as std::error_code, and file times.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "error/result.h"
#include "platform/file_metadata.h"

namespace vx::platform::windows {

// `path` made absolute, with the "\\?\" prefix that lifts the MAX_PATH
// limit (and turns off the reinterpretation of "." and ".." components).
std::wstring long_path(const std::filesystem::path& path);

// A Win32 error as an error_code, the common ones as their portable
// conditions (missing, access denied, ...), so callers compare with errc.
std::error_code file_error(DWORD code);

// The metadata of a regular file from what the system lists for it.
FileMetadata file_metadata(std::uint64_t size, std::int64_t last_write_filetime,
                           std::uint64_t file_id);

// What the system says about an open file: its attributes and, for a
// regular file, its metadata.
struct HandleFacts {
  DWORD attributes = 0;
  FileMetadata metadata;
};
Result<HandleFacts, std::error_code> facts_of(HANDLE file);

// Closes a Win32 handle when it goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset(other.release());
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace vx::platform::windows
