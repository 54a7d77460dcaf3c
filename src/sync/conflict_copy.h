// Keeping the user's version of a file before a remote version replaces it.
#pragma once

#include <string>

#include "db/sync_state_record.h"
#include "sync/local_place.h"
#include "sync/sync_engine.h"

namespace vx {

// Renames what stands at `place` (the file of row `key`; a link moves as
// itself) to its conflict copy name, "<stem> (local conflict <seconds>)<.ext>"
// in the same folder, and logs "conflict: local copy saved as ...". Nothing
// to do when nothing is there. Never overwrites and never renames a folder:
// if the name is taken, the entry is a folder or the rename fails, a warning
// names the paths and the row counts one more error while staying in
// conflict, so the next pass tries again under a new name.
// Returns true iff the local file may now be replaced.
bool keep_local_version(SyncEngine& engine, const std::string& key, const LocalPlace& place);

// keep_local_version for the file of `row`, which is in status conflict,
// reached without following links: below a link nothing is moved, a
// warning names the path and the row counts an error. Runs immediately
// before its download, which must not run when this returns false.
bool save_conflict_copy(SyncEngine& engine, const SyncStateRecord& row);

}  // namespace vx
