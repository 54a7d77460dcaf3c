// The single-instance guard: the file ".lock" in the configuration directory
// holds the decimal id of the running instance. It is not an OS file lock; a
// start takes the file over when the recorded process no longer exists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "error/result.h"

namespace vx {

// Writes this process's id to the lock file and returns the file's path.
// Fails, leaving the file as it is, with "Vellumox Sync is already running
// (pid N). Delete {path} if this is wrong." when the recorded process is
// alive; fails with the display text of config_dir()'s error, or of the Io
// error of creating the directory or writing the file. A missing, unreadable
// or malformed file, or one naming no live process, is taken over silently.
Result<std::filesystem::path, std::string> acquire_instance_lock();

// Deletes the lock file; errors are ignored.
void release_instance_lock(const std::filesystem::path& lock_path);

// The process id recorded in a lock file: surrounding white space ignored,
// then an optional "+" and decimal digits up to 4294967295. nullopt for
// anything else.
std::optional<std::uint32_t> parse_lock_pid(std::string_view text);

}  // namespace vx
