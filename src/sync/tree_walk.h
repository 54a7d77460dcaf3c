// A recursive walk over a folder tree that never follows symbolic links.
#pragma once

#include <filesystem>
#include <functional>

namespace vx {

// Calls `visit` for every regular file below `root`, depth first, each
// folder's entries in the order the directory listing returns them. Symbolic
// links (to files or folders) are not followed and not visited. Entries that
// cannot be read (access denied, a folder that vanished meanwhile) are
// skipped silently.
void walk_regular_files(const std::filesystem::path& root,
                        const std::function<void(const std::filesystem::path&)>& visit);

}  // namespace vx
