// What a deletion on the service does to the local copy: it goes to the
// trash folder, so nothing the user had is destroyed.
#pragma once

#include <string>

#include "sync/sync_engine.h"

namespace vx {

inline constexpr std::string_view kTrashFolder = ".vellumox-trash";

// Handles the deletion of the remote file `remote_id`: the local copy of its
// row moves to the same relative path below ".vellumox-trash" (replacing an
// older trashed copy), a placeholder never fetched is simply deleted, and the
// row goes. An id without a row is ignored. Failures are logged.
void apply_remote_deletion(SyncEngine& engine, const std::string& remote_id);

}  // namespace vx
