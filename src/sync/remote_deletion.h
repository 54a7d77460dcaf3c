// What a deletion on the service does to the local copy: it goes to the
// trash folder, so nothing the user had is destroyed.
#pragma once

#include <string>

#include "sync/sync_engine.h"

namespace vx {

inline constexpr std::string_view kTrashFolder = ".vellumox-trash";

// Handles the deletion of the remote file `remote_id`: the local copy of its
// row moves to the same relative path below ".vellumox-trash" (replacing an
// older trashed copy), and the row goes. Only with cloud_filter is a
// placeholder never fetched deleted outright; without Cloud Files nothing is
// deleted without the trash. Nothing is moved or removed below a link (a
// warning names the path) or when a folder has the file's name. An id
// without a row is ignored. Failures are logged.
// Returns false iff the row could not be deleted: the deletion is to be
// fetched again.
bool apply_remote_deletion(SyncEngine& engine, const std::string& remote_id);

}  // namespace vx
