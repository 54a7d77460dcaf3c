// The sync folder must be the folder the state database describes. An
// unmounted disk leaves an empty mount point at the same path, and a folder
// the user renamed leaves nothing; syncing either would delete or overwrite
// what the rows say is there. A small marker file of ours inside the folder
// ties the folder to its database.
#pragma once

#include <filesystem>
#include <string_view>

#include "db/state_store.h"
#include "runtime/random_source.h"

namespace vx {

// A hidden name, so the ignore rule keeps it off the service.
inline constexpr std::string_view kFolderMarker = ".vellumox-folder-id";

// True iff `folder` is the synced folder: its marker holds the identity the
// store recorded. A folder without a marker (removed, or not copied along
// to the place config.toml now names), and any folder while the store has
// recorded no identity (a first run, or a database from before markers), is
// adopted iff it holds the files the rows describe (most of a sample have
// their recorded size and mtime; an empty folder never does while rows
// describe local files): the marker is written if missing and recorded.
// False when the folder is missing, is not a folder, holds another marker
// or one that cannot be read, is not adopted, or the store cannot be read.
bool check_sync_folder(const std::filesystem::path& folder, StateStore& store,
                       RandomSource& random);

// True iff the store already describes a sync folder (an identity is
// recorded, or rows exist), so that a missing folder must not be created
// anew. A store that cannot be read counts as describing one.
bool sync_folder_known(StateStore& store);

}  // namespace vx
