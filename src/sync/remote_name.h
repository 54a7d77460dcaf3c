// The service names files by relative key ("Docs/a.txt"). It is a peer we do
// not trust blindly: a key it sends must name a syncable file strictly below
// the sync folder before it reaches the disk or a row.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "error/result.h"

namespace vx {

// Why a remote key was refused.
enum class RemoteNameFault {
  Empty,           // ""
  Nul,             // contains a NUL character
  Absolute,        // begins with "/"
  DriveOrRoot,     // begins with "\", or a component begins with a drive ("C:", Windows)
  Backslash,       // "\" used as a separator
  EmptyComponent,  // "a//b", "a/"
  DotComponent,    // ".", "..", or (Windows) a component of dots and spaces trimmed to them
  SystemReserved,  // a stream, a device or a rewritten name here ("a:b", "NUL", "a." on Windows)
  TooLong,         // a component longer than a name may be here
  Ignored,         // should_ignore holds (the trash folder, temporary names, ...)
};

// A short English reason for log lines, e.g. "a '..' or '.' component".
std::string_view to_text(RemoteNameFault fault);

// nullopt iff `key` is a "/"-separated relative key that stays below the
// sync folder and names a file that is synced.
std::optional<RemoteNameFault> check_remote_name(std::string_view key);

// The path components of `key` ("Docs/a.txt" -> "Docs", "a.txt"), or why
// the key was refused. The only way to turn a key from the service (or from
// a row) into names on the disk.
Result<std::vector<std::filesystem::path>, RemoteNameFault> key_components(std::string_view key);

// The local path of `key` below `sync_folder` (its components joined), or
// why the key was refused.
Result<std::filesystem::path, RemoteNameFault> local_path_for(
    const std::filesystem::path& sync_folder, std::string_view key);

}  // namespace vx
