#include "sync/local_deletions.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>

#include "db/write_warning.h"
#include "log/log.h"
#include "sync/deletion_retries.h"
#include "sync/local_change_rules.h"
#include "sync/remote_name.h"
#include "sync/until_stopped.h"
#include "sync/with_session.h"

namespace vx {
namespace {

std::set<std::string> held_keys(SyncEngine& engine) {
  auto held = engine.store.held_deletions();
  if (!held) {
    return {};
  }
  return {held->begin(), held->end()};
}

// True iff the service no longer holds the file: deleted now, or unknown to
// it (404, logged as the failure it is, but nothing is left to retry). Any
// other failure waits for its retry as a pending deletion.
Task<bool> delete_remote(SyncEngine& engine, const SyncStateRecord& row) {
  auto answered =
      co_await with_session(engine, [&] { return engine.api.delete_file(*row.remote_id); });
  if (!answered) {
    co_return false;  // signed out: the row waits for the next sign-in
  }
  auto& deleted = *answered;
  if (deleted) {
    log::info(log::kSync, "deleted remote file: {}", row.relative_path);
    co_return true;
  }
  const std::string what =
      fmt::format("remote delete failed for {}: {}", row.relative_path, deleted.error().display());
  const bool unknown_to_service =
      deleted.error().kind() == SyncError::Kind::Api && deleted.error().status() == 404;
  if (unknown_to_service) {
    log::warn(log::kSync, "{}", what);
  } else {
    record_deletion_failure(engine, row.relative_path, deleted.error(), what);
  }
  co_return unknown_to_service;
}

}  // namespace

Task<void> delete_everywhere(SyncEngine& engine, const SyncStateRecord& row) {
  const bool deleted = co_await delete_remote(engine, row);
  if (!deleted) {
    co_return;
  }
  // A stale row is found again.
  warn_if_unwritten(engine.store.remove(row.relative_path), log::kSync, "the remote deletion",
                    row.relative_path);
  warn_if_unwritten(engine.store.release_held_deletion(row.relative_path), log::kSync,
                    "the applied deletion", row.relative_path);
  warn_if_unwritten(engine.store.remove_pending_deletion(row.relative_path), log::kSync,
                    "the applied deletion", row.relative_path);
}

namespace {

void fetch_again(SyncEngine& engine, SyncStateRecord row, SyncStatus status) {
  if (row.status == status) {
    return;
  }
  row.status = status;
  // The next pass decides again.
  warn_if_unwritten(engine.store.upsert(row), log::kSync, "the file to fetch again",
                    row.relative_path);
}

bool beyond_guard(SyncEngine& engine, std::size_t counted, std::optional<std::int64_t> rows) {
  if (counted <= engine.max_delete) {
    return false;
  }
  if (!rows) {
    const auto now = engine.store.count_rows();
    rows = now ? *now : 0;
  }
  return counted * 2 > static_cast<std::size_t>(std::max<std::int64_t>(*rows, 0));
}

// True iff the row's contents wait to reach the service under another name
// (a rename or a copy whose upload has not succeeded): the old name is kept
// there until they have.
bool contents_still_unsent(SyncEngine& engine, const SyncStateRecord& row) {
  const auto copies = engine.store.unsent_copies(row.local_checksum, row.relative_path, 8);
  if (!copies) {
    return true;  // unreadable: the old name stays, a later round decides
  }
  // A copy that is gone too will not be sent: it must not hold this one.
  return std::ranges::any_of(*copies, [&engine](const std::string& key) {
    const auto path = local_path_for(engine.sync_folder, key);
    return path && !local_file_gone(*path);
  });
}

}  // namespace

bool GoneFiles::operator()(const SyncStateRecord& row) {
  const auto local = local_path_for(engine_.sync_folder, row.relative_path);
  if (!local || !local_file_gone(*local)) {
    return false;
  }
  if (!mounts_) {
    mounts_.emplace(engine_.store.mount_points());
  }
  // Without the list of mount points, no file below one is known gone.
  return *mounts_ && !absent_with_its_disk(engine_.sync_folder, row.relative_path, **mounts_);
}

std::vector<SyncStateRecord> rows_gone_since_scan(SyncEngine& engine,
                                                  const std::vector<std::string>& unseen_keys) {
  GoneFiles gone(engine);
  std::vector<SyncStateRecord> gone_rows;
  for (const auto& key : unseen_keys) {
    auto row = engine.store.get_by_path(key);
    if (!row) {
      log::warn(log::kSync, "failed to look for deleted files: {}", row.error().display());
      continue;
    }
    if (*row && gone(**row)) {
      gone_rows.push_back(std::move(**row));
    }
  }
  return gone_rows;
}

std::vector<SyncStateRecord> rows_gone_at(SyncEngine& engine, const std::string& key) {
  auto own = engine.store.get_by_path(key);
  if (!own) {
    return {};
  }
  std::vector<SyncStateRecord> rows;
  if (*own) {
    rows.push_back(std::move(**own));
  } else if (auto below = engine.store.get_below(key)) {
    rows = std::move(below).value();
  }
  GoneFiles gone(engine);
  std::erase_if(rows, [&gone](const SyncStateRecord& row) { return !gone(row); });
  return rows;
}

std::vector<SyncStateRecord> settle_locally(SyncEngine& engine, std::vector<SyncStateRecord> rows) {
  std::vector<SyncStateRecord> remote;
  for (auto& row : rows) {
    const GoneDecision decision = decide_local_gone(row);
    switch (decision.action) {
      case GoneAction::ForgetRow:
        warn_if_unwritten(engine.store.remove(row.relative_path), log::kSync,
                          "the deleted local-only file", row.relative_path);
        break;
      case GoneAction::FetchAgain:
        fetch_again(engine, std::move(row), decision.fetch_as);
        break;
      case GoneAction::DeleteRemote:
        remote.push_back(std::move(row));
        break;
    }
  }
  return remote;
}

Task<bool> apply_local_deletions(SyncEngine& engine, std::vector<SyncStateRecord> rows,
                                 const std::unordered_set<std::string>& reappeared, Guard guard,
                                 std::optional<std::int64_t> rows_at_start) {
  const std::set<std::string> held = held_keys(engine);
  std::vector<SyncStateRecord> deletions;
  std::vector<std::string> waiting;
  std::size_t counted = 0;
  for (auto& row : settle_locally(engine, std::move(rows))) {
    if (held.contains(row.relative_path)) {
      continue;  // waits for the user
    }
    if (contents_still_unsent(engine, row)) {
      waiting.push_back(row.relative_path);
      continue;
    }
    if (!reappeared.contains(row.local_checksum)) {
      ++counted;
    }
    deletions.push_back(std::move(row));
  }
  if (!waiting.empty()) {
    // Looked at again a poll interval later: a new name refused for long
    // (a full storage) must not bring a poll every quiet period.
    const auto rows_now = engine.store.count_rows();
    engine.deletion_window.restore(
        {std::move(waiting), {}, rows_now ? *rows_now : 0},
        engine.environment.poll_clock->now() + std::chrono::seconds(engine.poll_interval_secs));
  }
  if (deletions.empty()) {
    co_return false;
  }
  if (!engine.sync_folder_present()) {
    co_return false;  // nothing here tells what the user deleted
  }
  const bool hold = beyond_guard(engine, counted, rows_at_start);
  if (hold && guard == Guard::HoldOrDefer) {
    co_return true;
  }
  if (hold) {
    log::warn(log::kSync,
              "holding {} remote deletions \u2014 more than {} files at once; choose Sync Now "
              "to apply them, or restore the files",
              counted, engine.max_delete);
  }
  for (const auto& row : deletions) {
    if (engine.stopping.is_cancelled()) {
      co_return false;
    }
    if (hold && !reappeared.contains(row.local_checksum)) {
      warn_if_unwritten(engine.store.hold_deletion(row.relative_path), log::kSync,
                        "the held deletion", row.relative_path);
    } else {
      (void)co_await until_stopped(engine, delete_everywhere(engine, row));  // quit: found again
    }
  }
  co_return false;
}

Task<void> confirm_held_deletions(SyncEngine& engine) {
  if (!engine.sync_folder_present()) {
    co_return;
  }
  GoneFiles gone(engine);
  for (const std::string& key : held_keys(engine)) {
    if (engine.stopping.is_cancelled()) {
      co_return;
    }
    auto row = engine.store.get_by_path(key);
    if (!row || !*row || !gone(**row) ||
        decide_local_gone(**row).action != GoneAction::DeleteRemote) {
      warn_if_unwritten(engine.store.release_held_deletion(key), log::kSync,
                        "the released deletion", key);
      continue;
    }
    log::info(log::kSync, "applying held deletion: {}", key);
    (void)co_await until_stopped(engine, delete_everywhere(engine, **row));  // quit: still held
  }
}

std::size_t refresh_held_deletions(SyncEngine& engine) {
  GoneFiles gone(engine);
  std::size_t still_held = 0;
  for (const std::string& key : held_keys(engine)) {
    auto row = engine.store.get_by_path(key);
    if (row && *row && gone(**row)) {
      ++still_held;
    } else if (row) {
      warn_if_unwritten(engine.store.release_held_deletion(key), log::kSync,
                        "the released deletion", key);
    }
  }
  return still_held;
}

}  // namespace vx
