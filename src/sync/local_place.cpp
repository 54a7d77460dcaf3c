/*
 * Splits a key into its folders and file name, then either opens the folder for a write or removes
 * folders left empty. Both go through TreeFolder::open, starting at the sync folder with the list
 * of folder names. The last two functions sort a failed open into a link in the way or any other
 * error.
 */
#include "sync/local_place.h"

#include <vector>

#include "sync/remote_name.h"
#include "text/path_text.h"

namespace vx {

Result<LocalPlace, std::error_code> open_local_place(const std::filesystem::path& sync_folder,
                                                     std::string_view key, bool create_folders,
                                                     std::string_view below) {
  auto components = key_components(key);
  if (!components) {
    return err(std::make_error_code(std::errc::invalid_argument));
  }
  std::vector<std::filesystem::path> folders;
  std::filesystem::path path = sync_folder;
  if (!below.empty()) {
    folders.push_back(path_from_utf8(below));
    path /= folders.back();
  }
  // Runs before the last component is moved out below, or path would lose its file name.
  // Docs/a.txt with below "old" gives old/Docs/a.txt here, folders old and Docs, and name a.txt.
  for (const auto& component : *components) {
    path /= component;
  }
  std::filesystem::path name = std::move(components->back());
  components->pop_back();
  folders.insert(folders.end(), components->begin(), components->end());
  VX_TRY_ASSIGN(auto folder, platform::TreeFolder::open(sync_folder, folders, create_folders));
  return LocalPlace{std::move(folder), std::move(name), std::move(path)};
}

void remove_emptied_folders(const std::filesystem::path& sync_folder, std::string_view key) {
  auto components = key_components(key);
  if (!components) {
    return;
  }
  components->pop_back();  // the file itself
  while (!components->empty()) {
    const std::filesystem::path name = std::move(components->back());
    components->pop_back();
    // Docs/Plans/a.txt removes Plans from Docs, then Docs from the sync folder, opened with an
    // empty list.
    auto parent = platform::TreeFolder::open(sync_folder, *components, /*create=*/false);
    if (!parent || !parent->remove_empty_folder(name)) {
      return;
    }
  }
}

bool is_link_in_the_way(const std::error_code& failure) {
  return failure == std::errc::too_many_symbolic_link_levels;
}

std::string place_failure_text(const std::error_code& failure) {
  if (is_link_in_the_way(failure)) {
    return "a folder on its path is a symbolic link";
  }
  return failure.message();
}

}  // namespace vx
