// The two facts the engine records about a local file to notice changes
// cheaply: its length and its last-write time in whole seconds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "error/result.h"

namespace vx {

struct FileFacts {
  std::int64_t size = 0;
  std::int64_t mtime = 0;  // seconds since 1970-01-01 UTC, sub-second part cut off
};

// The facts of the file at `path`, from one metadata read (symbolic links
// are followed). The mtime is 0 when the time lies before 1970. Fails for
// anything but a regular file.
Result<FileFacts, std::error_code> read_file_facts(const std::filesystem::path& path);

// The last-write time of the file at `path` as above; 0 when it cannot be
// read.
std::int64_t mtime_seconds(const std::filesystem::path& path);

// True iff `path` names a regular file (not a symbolic link to one).
bool is_plain_file(const std::filesystem::path& path);

// True iff something exists at `path` (a dangling symbolic link counts).
bool exists_no_follow(const std::filesystem::path& path);

}  // namespace vx
