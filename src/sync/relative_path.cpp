#include "sync/relative_path.h"

#include <algorithm>

#include "text/path_text.h"

namespace vx {
namespace {

using Part = std::filesystem::path::const_iterator;

// The first component from `it` that names something: the empty one a
// trailing separator leaves and "." are skipped, so "/s/./a" and "/s/a/"
// compare alike. Stepping in place copies no component (a scan asks for
// the key of every file in the folder).
Part next_named(Part it, Part end) {
  const auto names_nothing = [](const std::filesystem::path& part) {
    return part.empty() || (part.native().size() == 1 && part.native()[0] == '.');
  };
  while (it != end && names_nothing(*it)) {
    ++it;
  }
  return it;
}

std::string with_forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

std::string to_relative_path(const std::filesystem::path& path,
                             const std::filesystem::path& sync_folder) {
  Part part = next_named(path.begin(), path.end());
  Part folder = next_named(sync_folder.begin(), sync_folder.end());
  const bool folder_named = folder != sync_folder.end();
  while (folder != sync_folder.end()) {
    if (part == path.end() || *part != *folder) {
      return with_forward_slashes(path_utf8_lossy(path));
    }
    part = next_named(++part, path.end());
    folder = next_named(++folder, sync_folder.end());
  }
  if (!folder_named) {
    return with_forward_slashes(path_utf8_lossy(path));
  }
  std::string key;
  for (; part != path.end(); part = next_named(++part, path.end())) {
    if (!key.empty()) {
      key += '/';
    }
    key += path_utf8_lossy(*part);
  }
  return with_forward_slashes(std::move(key));
}

namespace {

// True iff `holds` is true of a component of `path` below `sync_folder`.
template <class Holds>
bool any_name_below(const std::filesystem::path& path, const std::filesystem::path& sync_folder,
                    Holds holds) {
  Part part = next_named(path.begin(), path.end());
  for (Part folder = next_named(sync_folder.begin(), sync_folder.end());
       folder != sync_folder.end() && part != path.end() && *part == *folder;
       folder = next_named(++folder, sync_folder.end())) {
    part = next_named(++part, path.end());
  }
  for (; part != path.end(); part = next_named(++part, path.end())) {
    if (holds(part->native())) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool name_holds_backslash(const std::filesystem::path& path,
                          const std::filesystem::path& sync_folder) {
  return any_name_below(path, sync_folder, [](const auto& name) {
    return std::find(name.begin(), name.end(), '\\') != name.end();
  });
}

bool name_is_not_text(const std::filesystem::path& path, const std::filesystem::path& sync_folder) {
  return any_name_below(path, sync_folder, [](const auto& name) { return !native_is_text(name); });
}

}  // namespace vx
