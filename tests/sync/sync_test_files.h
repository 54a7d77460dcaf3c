// Temporary folders and small file helpers for the engine's tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/devserver.h"
#include "support/temp_folder.h"
#include "sync/ignore_rule.h"
#include "sync/relative_path.h"

namespace vx::testing {

// Sets the last-write time to `seconds` after 1970-01-01 UTC.
inline void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
  const auto sys = std::chrono::sys_seconds(std::chrono::seconds(seconds));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

// Every synced file below `folder` (ignored names, the trash folder and
// temporary downloads left out), by relative key, with its contents.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (auto it = std::filesystem::recursive_directory_iterator(folder);
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    if (it->is_regular_file() && !should_ignore(it->path())) {
      tree[to_relative_path(it->path(), folder)] = read_file(it->path());
    }
  }
  return tree;
}

// A fault rule for the next request of `method` below `path_prefix`; the
// caller sets what happens to it.
inline FaultRule fault(std::string method, std::string path_prefix) {
  FaultRule rule;
  rule.method = std::move(method);
  rule.path_prefix = std::move(path_prefix);
  return rule;
}

}  // namespace vx::testing
