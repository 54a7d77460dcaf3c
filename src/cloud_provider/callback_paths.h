// How callback paths become state keys, and which remote names may become
// placeholders (keys become paths through local_path_for, as everywhere).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vx::cloud_provider {

// The key of `path` below `sync_folder`: the components after the folder's
// own (compared component by component), as UTF-8 with invalid sequences
// replaced, every "\" turned into "/". Nothing iff `path` is not the folder
// or below it; the folder itself has the empty key.
std::optional<std::string> relative_key(const std::filesystem::path& sync_folder,
                                        const std::filesystem::path& path);

// True iff a remote file name stays inside the sync folder once joined, on
// any system: "/"-separated, not starting with "/", every component
// non-empty, not made of dots and spaces only (".", "..", ". ."), and free
// of NUL, "\" and ":" (drives and streams).
bool is_safe_remote_name(std::string_view file_name);

}  // namespace vx::cloud_provider
