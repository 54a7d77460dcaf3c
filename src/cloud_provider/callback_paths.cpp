/*
 * Works on paths and names by whole components. One function strips the sync folder's components
 * off a path and joins the rest into a key; the other walks a remote name from slash to slash and
 * refuses it at the first bad component.
 */
#include "cloud_provider/callback_paths.h"

#include <algorithm>

#include "text/path_text.h"

namespace vx::cloud_provider {

std::optional<std::string> relative_key(const std::filesystem::path& sync_folder,
                                        const std::filesystem::path& path) {
  auto part = path.begin();
  for (const auto& component : sync_folder) {
    if (component.empty()) {
      continue;  // the empty last component of a trailing separator
    }
    // With the folder "/s/sync", "/s/sync/a/b" leaves "a/b", while "/s/sync2" differs in its last
    // component and yields nothing.
    if (part == path.end() || *part != component) {
      return std::nullopt;
    }
    ++part;
  }
  std::filesystem::path below;
  for (; part != path.end(); ++part) {
    if (!part->empty()) {
      below /= *part;
    }
  }
  auto key = path_utf8_lossy(below);
  std::replace(key.begin(), key.end(), '\\', '/');
  return key;
}

bool is_safe_remote_name(std::string_view file_name) {
  if (file_name.empty() || file_name.front() == '/') {
    return false;
  }
  std::size_t start = 0;
  // The "<=" lets the empty component after a trailing slash be seen, so "a/" is refused.
  while (start <= file_name.size()) {
    const auto end = std::min(file_name.find('/', start), file_name.size());
    const auto component = file_name.substr(start, end - start);
    // Windows trims trailing dots and spaces, so ".. " would become "..".
    const bool only_dots_and_spaces = component.find_first_not_of(". ") == std::string_view::npos;
    // The explicit length 3 keeps the leading NUL in the set.
    if (component.empty() || only_dots_and_spaces ||
        component.find_first_of(std::string_view("\0\\:", 3)) != std::string_view::npos) {
      return false;
    }
    start = end + 1;
  }
  return true;
}

}  // namespace vx::cloud_provider
