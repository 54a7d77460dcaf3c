#include "sync/remote_classify.h"

#include "sync/retry_policy.h"

namespace vx {
namespace {

SyncStatus changed_both_or_remote(const SyncStateRecord& row) {
  return holds_unsent_local_content(row) ? SyncStatus::Conflict : SyncStatus::RemoteNewer;
}

SyncStateRecord placeholder_row(const RemoteFile& remote, const std::string& checksum) {
  SyncStateRecord row;
  row.relative_path = remote.file_name;
  row.remote_id = remote.id;
  row.local_checksum = "";
  row.remote_checksum = checksum;
  row.local_mtime = 0;
  row.local_size = remote.file_size;
  row.status = SyncStatus::Synced;
  row.error_count = 0;
  row.is_pinned = false;
  row.is_hydrated = false;
  return row;
}

}  // namespace

bool holds_unsent_local_content(const SyncStateRecord& row) {
  if (row.status == SyncStatus::LocalNewer || row.status == SyncStatus::LocalOnly ||
      row.status == SyncStatus::Conflict) {
    return true;
  }
  if (row.local_checksum.empty()) {
    return false;
  }
  if (!row.remote_id) {
    return true;
  }
  // An upload in flight or one that failed: the local version is the one
  // the service has not confirmed.
  if (row.status == SyncStatus::Uploading || row.status == SyncStatus::Error) {
    return row.local_checksum != row.remote_checksum.value_or("");
  }
  return false;
}

SyncStateRecord unknown_to_service(SyncStateRecord row) {
  row.remote_id.reset();
  row.remote_checksum.reset();
  row.remote_mtime.reset();
  row.status = SyncStatus::LocalOnly;
  row.error_count = 0;
  row.retry_at.reset();
  row.failure.reset();
  row.is_hydrated = true;
  return row;
}

std::optional<SyncStateRecord> classify_remote_change(const RemoteFile& remote,
                                                      const std::optional<SyncStateRecord>& row,
                                                      bool cloud_filter) {
  const std::string checksum = remote.checksum.value_or("");
  // Without a checksum nothing is known about the remote bytes: they equal
  // no local version, least of all the empty one of a row never fetched.
  const bool equal = row && !checksum.empty() && row->local_checksum == checksum;
  // The version the row already knows the service holds: this device's own
  // upload coming back through the feed (perhaps under a new id), not an
  // edit made elsewhere. A local edit made since stays the newer version.
  const bool known = row && !checksum.empty() && row->remote_checksum == checksum;

  if (cloud_filter && equal) {
    return std::nullopt;
  }
  if (!equal && known) {
    SyncStateRecord same = *row;
    same.remote_id = remote.id;
    same.remote_mtime.reset();
    return same;
  }
  if (cloud_filter) {
    if (row && row->is_hydrated) {
      SyncStateRecord changed = *row;
      changed.remote_id = remote.id;
      changed.remote_checksum = checksum;
      changed.status = changed_both_or_remote(*row);
      return changed;
    }
    return placeholder_row(remote, checksum);
  }

  SyncStateRecord out;
  if (row) {
    out = *row;
  } else {
    out.local_checksum = "";
    out.local_mtime = 0;
    out.local_size = 0;
    out.is_pinned = false;
    out.is_hydrated = false;
  }
  out.relative_path = remote.file_name;
  out.remote_id = remote.id;
  out.remote_checksum = checksum;
  out.remote_mtime.reset();
  forget_failures(out);
  if (!row) {
    out.status = SyncStatus::RemoteOnly;
  } else if (equal) {
    out.status = SyncStatus::Synced;
  } else {
    out.status = changed_both_or_remote(*row);
  }
  return out;
}

}  // namespace vx
