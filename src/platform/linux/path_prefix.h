// Whether a path lies in a folder tree, compared component by component (so
// "/s" does not contain "/s2/a").
#pragma once

#include <filesystem>

namespace vx::file_watcher {

// True iff `path` is `folder` or lies below it.
inline bool is_at_or_below(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (p == path.end() || *p != *f) {
      return false;
    }
  }
  return true;
}

}  // namespace vx::file_watcher
