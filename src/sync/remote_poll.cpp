#include "sync/remote_poll.h"

#include <string_view>
#include <unordered_set>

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

// False iff the refusal could not be written or forgotten.
bool note_refusal(SyncEngine& engine, const std::string& remote_id,
                  std::optional<std::string_view> refused_name) {
  auto written = refused_name ? engine.store.refuse_name(remote_id, *refused_name)
                              : engine.store.forget_refused_name(remote_id);
  if (!written) {
    log::warn(log::kSync, "cannot record the refused name of remote file {}: {}", remote_id,
              written.error().display());
  }
  return written.ok();
}

// False iff the row could not be written: the change is to be fetched again.
// `refusals_recorded`: whether any remote name is recorded as refused, so
// that a poll of many files asks to forget none when none is. `listed`: the
// names of the feed's changed entries; a name listed there is no old name
// of a move, whatever id the service gives it.
Task<bool> record_change(SyncEngine& engine, const RemoteFile& remote, bool refusals_recorded,
                         const std::unordered_set<std::string_view>& listed) {
  if (const auto fault = check_remote_name(remote.file_name)) {
    log::warn(log::kSync, "ignoring remote file {} named {:?}: {}", remote.id, remote.file_name,
              to_text(*fault));
    // Names the trash and temporary names are ours: nothing the user lacks.
    if (*fault == RemoteNameFault::Ignored) {
      co_return !refusals_recorded || note_refusal(engine, remote.id, std::nullopt);
    }
    co_return note_refusal(engine, remote.id, remote.file_name);
  }
  if (refusals_recorded && !note_refusal(engine, remote.id, std::nullopt)) {
    co_return false;
  }
  // The same id under another name: renamed on the service.
  auto by_id = engine.store.get_by_remote_id(remote.id);
  if (by_id && *by_id && (*by_id)->relative_path != remote.file_name &&
      !listed.contains((*by_id)->relative_path)) {
    // Named first: GCC 12 miscompiles a co_await in a condition.
    const bool moved = co_await apply_remote_move(engine, **by_id, remote);
    if (!moved) {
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

Task<bool> poll_remote(SyncEngine& engine) {
  auto cursor = engine.store.get_cursor();
  if (!cursor) {
    log::warn(log::kSync, "failed to read sync cursor: {}", cursor.error().display());
    co_return false;
  }
  // A service that does not answer must not hold up a quit.
  auto fetched = co_await until_stopped(engine, fetch_delta(engine, *cursor));
  if (!fetched || !*fetched) {
    co_return false;
  }
  auto& delta = *fetched;
  // The cursor moves past these entries only when every one of them is in
  // the rows: a change that was not written would never be fetched again.
  bool all_recorded = true;
  // A failed count asks to forget for every entry: never one kept by mistake.
  const auto refused = engine.store.count_refused_names();
  bool refusals_recorded = !refused || *refused > 0;
  std::unordered_set<std::string_view> listed;
  for (const RemoteFile& remote : delta->changed) {
    listed.insert(remote.file_name);
  }
  for (const RemoteFile& remote : delta->changed) {
    const bool recorded = co_await record_change(engine, remote, refusals_recorded, listed);
    all_recorded = recorded && all_recorded;
    refusals_recorded = refusals_recorded || check_remote_name(remote.file_name).has_value();
  }
  for (const std::string& remote_id : delta->deleted_ids) {
    if (refusals_recorded) {
      all_recorded = note_refusal(engine, remote_id, std::nullopt) && all_recorded;
    }
    const bool recorded = co_await apply_remote_deletion(engine, remote_id);
    all_recorded = recorded && all_recorded;
  }
  if (!all_recorded) {
    co_return false;
  }
  const auto stored = engine.store.set_cursor(delta->cursor);
  warn_if_unwritten(stored, log::kSync, "the change-feed cursor");
  if (!stored) {
    co_return false;
  }
  engine.polled_at(engine.environment.poll_clock->now());
  co_return true;
}

}  // namespace vx
