// What a deletion on the service does to the local copy: it goes to the
// trash folder, so nothing the user had is destroyed, unless it holds an
// edit the service never received, which wins over the deletion.
#pragma once

#include <string>

#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

inline constexpr std::string_view kTrashFolder = ".vellumox-trash";

// Handles the deletion of the remote file `remote_id`:
// - a local copy holding content this device has not sent (its row says
//   so, or the file changed since its row and differs from the deleted
//   version) stays: its row loses the remote id and becomes local_only, to
//   be uploaded as a new file, and the user is told;
// - otherwise the local copy moves to the same relative path below
//   ".vellumox-trash" (as "name (2).ext", "name (3).ext", ... when earlier
//   copies are there: none is ever replaced), the folders it leaves empty
//   go, and the row goes.
// Only with cloud_filter is a placeholder never fetched deleted outright;
// without Cloud Files nothing is deleted without the trash. Nothing is moved
// or removed below a link (a warning names the path) or when a folder has
// the file's name. An id without a row is ignored. Failures are logged.
// Returns false iff the row could not be written or deleted: the deletion
// is to be fetched again.
// REQUIRES: the engine outlives the task.
Task<bool> apply_remote_deletion(SyncEngine& engine, const std::string& remote_id);

}  // namespace vx
