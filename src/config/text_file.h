// Whole-file reads and writes whose failures are Io errors naming the file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "error/sync_error.h"

namespace vx {

// The file's bytes.
SyncResult<std::string> read_text_file(const std::filesystem::path& path);

// Replaces the file's content with `text`, creating the file if needed; a
// file it creates is readable by the user only (the configuration and the
// lock are what it writes).
SyncResult<void> write_text_file(const std::filesystem::path& path, std::string_view text);

}  // namespace vx
