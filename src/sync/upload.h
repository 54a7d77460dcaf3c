// The upload pipeline: one local file to the service, recorded in its row.
#pragma once

#include "db/sync_state_record.h"
#include "runtime/runtime.h"
#include "sync/sync_engine.h"

namespace vx {

// Registers the upload, streams the bytes to the storage address the service
// hands out and confirms it; or, when the service already holds identical
// content, only records the file as synced. All outcomes go to the row, the
// log and the status channel:
//  - file gone: nothing sent; the path joins the deletion window
//    (windowed_deletions.h), whose rules decide about the row;
//  - success: row synced with remote_id and remote_checksum set, error_count 0;
//  - a failure: warning, row error with error_count + 1;
//  - authentication failed and could not be renewed: row left uploading.
// REQUIRES: `row` is a copy of the file's row; the engine outlives the task.
Task<void> upload_file(SyncEngine& engine, SyncStateRecord row);

}  // namespace vx
