// What a change announced by the service means for the file's row.
#pragma once

#include <optional>

#include "api/records.h"
#include "db/sync_state_record.h"

namespace vx {

// True iff `row` holds local contents the service has not received: a local
// edit (local_newer, or a conflict not yet resolved), a file created here
// and never uploaded, or an upload in flight or failed (uploading or error)
// whose local checksum differs from the remote one. A remote change to such
// a file must not simply replace it.
bool holds_unsent_local_content(const SyncStateRecord& row);

// `row` as the row of a local file the service does not know (local_only,
// no remote facts, no failure), which the next pending dispatch uploads as
// new: what remains of a file whose remote counterpart went elsewhere while
// it held the user's edits.
SyncStateRecord unknown_to_service(SyncStateRecord row);

// The row to write for the changed remote file `remote`, given the row the
// state store holds under its name (if any); nothing when the row is to stay
// as it is. With `cloud_filter`, files the client has never fetched become
// placeholder rows (synced, not hydrated) instead of downloads. A remote
// file without a checksum is never equal to the local version. A remote
// file whose checksum is the row's remote_checksum is no news (this
// device's own upload, echoed by the feed): only its id is taken.
// REQUIRES: remote.file_name passed check_remote_name.
std::optional<SyncStateRecord> classify_remote_change(const RemoteFile& remote,
                                                      const std::optional<SyncStateRecord>& row,
                                                      bool cloud_filter);

}  // namespace vx
