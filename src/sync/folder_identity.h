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
// store recorded. When the store has recorded none yet (a first run, or a
// database from before markers), an existing folder is adopted: its marker
// is written if missing and recorded. False when the folder is missing, is
// not a folder, its marker differs or cannot be read or written, or the
// store cannot be read.
bool check_sync_folder(const std::filesystem::path& folder, StateStore& store,
                       RandomSource& random);

// True iff the store already describes a sync folder (an identity is
// recorded, or rows exist), so that a missing folder must not be created
// anew. A store that cannot be read counts as describing one.
bool sync_folder_known(StateStore& store);

}  // namespace vx
