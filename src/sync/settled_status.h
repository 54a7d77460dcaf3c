// What the engine reports once an action (a pass, a watcher batch, a poll
// with its transfers) has ended. "All files synced" is said only when it is
// true: the service answered, nothing is held, and no row still waits for a
// transfer.
#pragma once

#include "runtime/runtime.h"
#include "sync/engine_messages.h"
#include "sync/sync_engine.h"

namespace vx {

// LoginRequired or Offline when the service did not answer last time;
// otherwise DeletionsHeld while deletions wait for the user; otherwise Error
// "{n} file(s) could not be synced — {cause}" while transfers of rows not
// synced have failed, deletions were refused or files could not be read,
// with the cause a user can act on (storage full, a file too large, a name
// not allowed) or "see the log"; otherwise Syncing "{n} change(s) waiting"
// while deletions wait to be made (refused ones, or those in the deletion
// window), or "{n} file(s) waiting" while rows wait for their turn (a
// conflict found between polls); otherwise Idle.
EngineStatus settled_status(SyncEngine& engine);

// What the status line says while the sync folder is not present.
EngineStatus folder_missing_status();

enum class SettledReport { Always, WhenChanged };

// Sends settled_status(); with WhenChanged only if it differs from the
// engine's last status sent.
// REQUIRES: the engine outlives the task.
Task<void> report_settled_status(SyncEngine& engine, SettledReport when = SettledReport::Always);

}  // namespace vx
