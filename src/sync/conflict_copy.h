// Keeping the user's version of a file before a remote version replaces it.
#pragma once

#include <filesystem>

#include "db/sync_state_record.h"
#include "sync/sync_engine.h"

namespace vx {

// Renames the local file at `local` (the file of row `key`) to its conflict
// copy name, "<stem> (local conflict <seconds>)<.ext>" in the same folder,
// and logs "conflict: local copy saved as ...". Nothing to do when no file
// is there. Never overwrites: if the name is taken or the rename fails, a
// warning names both paths and the row counts one more error while staying
// in conflict, so the next pass tries again under a new name.
// Returns true iff the local file may now be replaced.
bool keep_local_version(SyncEngine& engine, const std::string& key,
                        const std::filesystem::path& local);

// keep_local_version for the file of `row`, which is in status conflict.
// Runs immediately before its download, which must not run when this
// returns false.
bool save_conflict_copy(SyncEngine& engine, const SyncStateRecord& row);

}  // namespace vx
