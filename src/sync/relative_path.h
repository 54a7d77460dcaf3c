// The relative key: how a file below the sync folder is named in the state
// database and towards the service.
#pragma once

#include <filesystem>
#include <string>

namespace vx {

// The key of `path` below `sync_folder`: the components after the folder's,
// joined by "/", with no leading separator (Docs/Plans/a.txt). Components
// are compared one by one, so "/s" is not a prefix of "/s2/a". A path that
// does not lie under the folder keeps its whole text. The result is UTF-8
// (invalid sequences become U+FFFD) and every "\" becomes "/".
std::string to_relative_path(const std::filesystem::path& path,
                             const std::filesystem::path& sync_folder);

// True iff a component of `path` below `sync_folder` holds a "\". The
// service takes "\" for a separator, so such a file cannot keep its name
// there. (Where "\" separates components, no component holds one.)
bool name_holds_backslash(const std::filesystem::path& path,
                          const std::filesystem::path& sync_folder);

// True iff a component of `path` below `sync_folder` has no exact UTF-8
// form. The service names files in UTF-8, so such a file cannot keep its
// name there.
bool name_is_not_text(const std::filesystem::path& path, const std::filesystem::path& sync_folder);

}  // namespace vx
