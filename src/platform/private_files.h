// Files only the current user may read. The client's configuration folder
// holds its settings, its state database (file names and checksums of the
// user's files), its logs and its lock: no other user of the machine has any
// business reading them.
#pragma once

#include <filesystem>
#include <system_error>

#include "error/result.h"

namespace vx::platform {

// Creates `folder` and any missing parents; every folder it creates is
// readable by the user only. Existing folders are left as they are.
Result<void, std::error_code> create_private_folders(const std::filesystem::path& folder);

// Creates `file` empty, readable by the user only, when nothing exists
// there; an existing file is left as it is.
Result<void, std::error_code> create_private_file(const std::filesystem::path& file);

// Takes every access of other users away from `path` and, for a folder,
// from everything below it: folders become 0700, files 0600. Links are
// neither followed nor changed. Nothing at `path` is no failure. Goes on
// past an entry it cannot change and answers the first failure.
Result<void, std::error_code> make_private(const std::filesystem::path& path);

}  // namespace vx::platform
