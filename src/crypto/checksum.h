// The content checksum that decides whether a file changed: SHA-256 of the
// bytes as 64 lower-case hexadecimal characters.
#pragma once

#include <filesystem>
#include <string>

#include "error/sync_error.h"

namespace vx {

// Streams the file through one 64 KiB buffer, so memory does not grow with
// its size. The only failure is Io with the path and the system's error text
// (missing, unreadable, a folder). The file is closed on every path out.
SyncResult<std::string> compute_checksum(const std::filesystem::path& path);

}  // namespace vx
