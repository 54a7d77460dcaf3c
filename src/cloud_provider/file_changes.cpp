// delete, rename and dehydrate: the platform asks before it changes a file.
// Each is approved first, so the local change goes ahead whatever the
// service or the database answers afterwards.
#include "cloud_provider/callback_paths.h"
#include "cloud_provider/sync_root_callbacks.h"
#include "db/write_warning.h"
#include "log/log.h"
#include "log/log_targets.h"
#include "text/path_text.h"

namespace vx::cloud_provider {

// After approval, the row is looked up by the path's key, the remote file is deleted by the id in
// that row, and the row goes last because it is the source of the id.
void SyncRootCallbacks::remove(const platform::CloudFileRequest& request,
                               const platform::DeleteParams& params,
                               platform::CloudFileTicket& ticket) {
  log::debug(log::kProviderFilter, "delete: {}, is_undelete={}", path_utf8_lossy(request.path),
             params.is_undelete);
  // If the approval cannot be delivered, a failure status is tried instead and the function ends,
  // so neither the service nor the database loses a file whose local deletion was not approved.
  if (auto approved = ticket.ack_delete(platform::kCloudStatusSuccess); !approved) {
    log::error(log::kProviderFilter, "delete: ticket.pass failed: {}", approved.error().display());
    (void)ticket.ack_delete(platform::kCloudStatusInvalidRequest);
    return;
  }
  const auto key = key_of(request.path);
  if (params.is_undelete || !key) {
    return;
  }
  auto row = store_.get_by_path(*key);
  // The lookup can fail or find no row. Either way there is no remote id to act on.
  if (!row || !*row) {
    return;
  }
  // A row without a remote id skips the service, and just the row is removed.
  if (const auto& remote_id = (*row)->remote_id) {
    if (auto deleted = remote_->delete_file(*remote_id)) {
      log::info(log::kProviderFilter, "delete: remote file deleted: {}", *key);
    } else {
      log::warn(log::kProviderFilter, "delete: remote delete failed for {}: {}", *key,
                deleted.error().display());
    }
  }
  // Reached after a failed remote delete too; that failure is logged and does not keep the row.
  warn_if_unwritten(store_.remove(*key), log::kProviderFilter, "the deleted file", *key);
}

// Moves the database row to the new key once the rename is approved. The service is not called
// here.
void SyncRootCallbacks::rename(const platform::CloudFileRequest& request,
                               const platform::RenameParams& params,
                               platform::CloudFileTicket& ticket) {
  log::debug(log::kProviderFilter, "rename: {} -> {}, source_in_scope={}, target_in_scope={}",
             path_utf8_lossy(request.path), path_utf8_lossy(params.target_path),
             params.source_in_scope, params.target_in_scope);
  if (auto approved = ticket.ack_rename(platform::kCloudStatusSuccess); !approved) {
    log::error(log::kProviderFilter, "rename: ticket.pass failed: {}", approved.error().display());
    (void)ticket.ack_rename(platform::kCloudStatusInvalidRequest);
    return;
  }
  const auto source = key_of(request.path);
  const auto target = key_of(params.target_path);
  // Both ends need a key inside the folder; a move across its border leaves the rows alone.
  if (!source || !target) {
    return;
  }
  auto row = store_.get_by_path(*source);
  if (!row || !*row) {
    return;
  }
  // Copying the row keeps its other fields, including the remote id, so the file stays tied to the
  // same remote file. Renaming a/b.txt to a/c.txt removes the row under the first key and writes
  // the copy under the second.
  auto moved = **row;
  moved.relative_path = *target;
  warn_if_unwritten(store_.remove(*source), log::kProviderFilter, "the renamed file", *source);
  warn_if_unwritten(store_.upsert(moved), log::kProviderFilter, "the renamed file", *target);
}

// Only answers the platform; the file's row and its status stay as they are.
void SyncRootCallbacks::dehydrate(const platform::CloudFileRequest& request,
                                  platform::CloudFileTicket& ticket) {
  log::info(log::kProviderFilter, "dehydrate approved: {}", path_utf8_lossy(request.path));
  if (auto approved = ticket.ack_dehydrate(platform::kCloudStatusSuccess); !approved) {
    log::error(log::kProviderFilter, "dehydrate: ticket.pass failed: {}",
               approved.error().display());
    (void)ticket.ack_dehydrate(platform::kCloudStatusInvalidRequest);
  }
}

}  // namespace vx::cloud_provider
