#include "sync/remote_poll.h"

#include "log/log.h"
#include "sync/remote_classify.h"
#include "sync/remote_deletion.h"
#include "sync/remote_name.h"
#include "sync/until_stopped.h"

namespace vx {
namespace {

// nothing: the feed failed and has been reported.
Task<std::optional<DeltaResponse>> fetch_delta(SyncEngine& engine, const std::string& cursor) {
  auto delta = co_await engine.api.get_delta(cursor);
  if (delta) {
    engine.reached();
    co_return std::move(delta).value();
  }
  if (delta.error().is_auth_error()) {
    if (!co_await engine.refresh_api_token()) {
      co_return std::nullopt;
    }
    auto again = co_await engine.api.get_delta(cursor);
    if (again) {
      engine.reached();
      co_return std::move(again).value();
    }
    log::warn(kSyncLog, "delta failed after token refresh: {}", again.error().display());
    co_await engine.send_status(EngineStatus::login_required());
    co_return std::nullopt;
  }
  log::debug(kSyncLog, "remote poll failed: {}", delta.error().display());
  co_await engine.send_status(EngineStatus::offline());
  co_return std::nullopt;
}

void record_change(SyncEngine& engine, const RemoteFile& remote) {
  if (const auto fault = check_remote_name(remote.file_name)) {
    log::warn(kSyncLog, "ignoring remote file {} named {:?}: {}", remote.id, remote.file_name,
              to_text(*fault));
    return;
  }
  auto found = engine.store.get_by_path(remote.file_name);
  const std::optional<SyncStateRecord> row = found ? std::move(found).value() : std::nullopt;
  if (auto record = classify_remote_change(remote, row, engine.cloud_filter)) {
    (void)engine.store.upsert(*record);
  }
}

}  // namespace

Task<void> poll_remote(SyncEngine& engine) {
  auto cursor = engine.store.get_cursor();
  if (!cursor) {
    log::warn(kSyncLog, "failed to read sync cursor: {}", cursor.error().display());
    co_return;
  }
  // A service that does not answer must not hold up a quit.
  auto fetched = co_await until_stopped(engine, fetch_delta(engine, *cursor));
  if (!fetched || !*fetched) {
    co_return;
  }
  auto& delta = *fetched;
  for (const RemoteFile& remote : delta->changed) {
    record_change(engine, remote);
  }
  for (const std::string& remote_id : delta->deleted_ids) {
    apply_remote_deletion(engine, remote_id);
  }
  (void)engine.store.set_cursor(delta->cursor);
}

}  // namespace vx
