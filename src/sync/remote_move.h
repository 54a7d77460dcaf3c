// A file renamed on the service itself: the change feed names its id under
// a new name.
#pragma once

#include "api/records.h"
#include "db/sync_state_record.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Makes way for the changed remote file `remote` whose id the row `old`
// holds under another name, so that no two rows hold one id:
// - a local file still holding what `old` recorded moves to the new name (never
//   over something there; folders on the way are made, none through a
//   link), and `old` is re-keyed there; the folders the move leaves empty go;
// - a local file holding edits not sent, or one that cannot move, stays as
//   a file the service does not know (local_only, uploaded as new);
// - with no local file, `old` simply goes.
// The caller then records `remote` under its new name as any changed file.
// Returns false iff a row could not be written.
// REQUIRES: remote.file_name passed check_remote_name and differs from
// old.relative_path; old.remote_id is remote.id; the engine outlives the
// task.
Task<bool> apply_remote_move(SyncEngine& engine, SyncStateRecord old, RemoteFile remote);

}  // namespace vx
