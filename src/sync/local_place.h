// Where a row's file lives on the disk: its folder, reached from the sync
// folder without following links, and its name in that folder. Every write
// of the engine into the sync folder (downloads, conflict copies, the
// trash) goes through one, so a link a user put inside the folder never
// leads a write out of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "error/result.h"
#include "platform/tree_folder.h"

namespace vx {

struct LocalPlace {
  platform::TreeFolder folder;
  std::filesystem::path name;
  std::filesystem::path path;  // the full path, for messages
};

// The place of `key`'s file below `sync_folder`, or below its subfolder
// `below` (the trash) when that is given. With `create_folders`, missing
// folders on the way are made. Fails with too_many_symbolic_link_levels when
// a folder on the way is a link, not_a_directory when it is a file,
// no_such_file_or_directory when it is missing and not created, and
// invalid_argument for a key that check_remote_name refuses.
Result<LocalPlace, std::error_code> open_local_place(const std::filesystem::path& sync_folder,
                                                     std::string_view key, bool create_folders,
                                                     std::string_view below = {});

// Removes the folders above `key`'s file that hold no file any more (see
// TreeFolder::remove_empty_folder), from the file's own folder upwards,
// stopping at the first that still holds one and always below the sync
// folder. Nothing below a link is touched. Best effort: a folder that
// cannot be removed simply stays.
void remove_emptied_folders(const std::filesystem::path& sync_folder, std::string_view key);

// True iff `failure` from open_local_place means a link stands in the way.
bool is_link_in_the_way(const std::error_code& failure);

// The reason for a log line: "a folder on its path is a symbolic link" for a
// link in the way, the system's text otherwise.
std::string place_failure_text(const std::error_code& failure);

}  // namespace vx
