// Turning an ordinary file or directory inside a connected sync root into a
// placeholder that keeps its contents.
#pragma once

#include <filesystem>
#include <memory>

#include "error/result.h"
#include "platform/os_error.h"

namespace vx::platform {

// A file opened for conversion, under an oplock that breaks when another
// program wants it. Closed when destroyed.
class OplockedFile {
 public:
  virtual ~OplockedFile() = default;

  // Converts the file, without a file identity, marked in sync. Fails for a
  // file that already is a placeholder.
  [[nodiscard]] virtual Result<void, OsError> convert_to_placeholder() = 0;
};

// Safe to use from any thread.
class PlaceholderConverter {
 public:
  virtual ~PlaceholderConverter() = default;

  // Opens `path` (a file or directory) with write access under an oplock.
  // Fails e.g. when another program holds the file open exclusively.
  [[nodiscard]] virtual Result<std::unique_ptr<OplockedFile>, OsError> open_with_oplock(
      const std::filesystem::path& path) = 0;
};

// The system's converter (Linux: no file can be opened for conversion).
std::shared_ptr<PlaceholderConverter> make_system_placeholder_converter();

}  // namespace vx::platform
