#include "sync/remote_poll.h"

#include "db/write_warning.h"
#include "log/log.h"
#include "sync/remote_classify.h"
#include "sync/remote_deletion.h"
#include "sync/remote_move.h"
#include "sync/remote_name.h"
#include "sync/until_stopped.h"
#include "sync/with_session.h"

namespace vx {
namespace {

// nothing: the feed failed and has been reported.
Task<std::optional<DeltaResponse>> fetch_delta(SyncEngine& engine, const std::string& cursor) {
  auto delta = co_await with_session(engine, [&] { return engine.api.get_delta(cursor); });
  if (!delta) {
    co_return std::nullopt;
  }
  if (*delta) {
    engine.reached();
    co_return std::move(*delta).value();
  }
  if (delta->error().is_auth_error()) {
    log::warn(log::kSync, "delta failed after token refresh: {}", delta->error().display());
    co_await engine.report_login_required();
    co_return std::nullopt;
  }
  log::debug(log::kSync, "remote poll failed: {}", delta->error().display());
  co_await engine.send_status(EngineStatus::offline());
  co_return std::nullopt;
}

// False iff the row could not be written: the change is to be fetched again.
Task<bool> record_change(SyncEngine& engine, const RemoteFile& remote) {
  if (const auto fault = check_remote_name(remote.file_name)) {
    log::warn(log::kSync, "ignoring remote file {} named {:?}: {}", remote.id, remote.file_name,
              to_text(*fault));
    co_return true;
  }
  // The same id under another name: renamed on the service.
  auto by_id = engine.store.get_by_remote_id(remote.id);
  if (by_id && *by_id && (*by_id)->relative_path != remote.file_name) {
    if (!co_await apply_remote_move(engine, **by_id, remote)) {
      co_return false;
    }
  }
  auto found = engine.store.get_by_path(remote.file_name);
  const std::optional<SyncStateRecord> row = found ? std::move(found).value() : std::nullopt;
  if (auto record = classify_remote_change(remote, row, engine.cloud_filter)) {
    auto written = engine.store.upsert(*record);
    if (!written) {
      log::warn(log::kSync, "cannot record remote change of {}: {}", remote.file_name,
                written.error().display());
      co_return false;
    }
  }
  co_return true;
}

}  // namespace

Task<void> poll_remote(SyncEngine& engine) {
  auto cursor = engine.store.get_cursor();
  if (!cursor) {
    log::warn(log::kSync, "failed to read sync cursor: {}", cursor.error().display());
    co_return;
  }
  // A service that does not answer must not hold up a quit.
  auto fetched = co_await until_stopped(engine, fetch_delta(engine, *cursor));
  if (!fetched || !*fetched) {
    co_return;
  }
  auto& delta = *fetched;
  // The cursor moves past these entries only when every one of them is in
  // the rows: a change that was not written would never be fetched again.
  bool all_recorded = true;
  for (const RemoteFile& remote : delta->changed) {
    const bool recorded = co_await record_change(engine, remote);
    all_recorded = recorded && all_recorded;
  }
  for (const std::string& remote_id : delta->deleted_ids) {
    const bool recorded = co_await apply_remote_deletion(engine, remote_id);
    all_recorded = recorded && all_recorded;
  }
  if (all_recorded) {
    warn_if_unwritten(engine.store.set_cursor(delta->cursor), log::kSync, "the change-feed cursor");
  }
}

}  // namespace vx
