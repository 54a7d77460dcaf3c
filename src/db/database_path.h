// Internal to the db module: the text form of a database path that SQLite
// is given.
#pragma once

#include <filesystem>
#include <string>

#include "error/sync_error.h"

namespace vx::sqlite {

// The path as UTF-8 text. Fails with Database when it is not valid UTF-8 or
// contains a NUL (which would silently cut it short at the C boundary).
SyncResult<std::string> database_path_text(const std::filesystem::path& path);

}  // namespace vx::sqlite
