/*
 * Boils the engine's state down to one status for the user. settled_status tries its cases from
 * most to least pressing and returns at the first that holds: service not reached, deletions held,
 * failures, waiting work, idle. report_settled_status sends the result through the engine, which
 * remembers it for the next comparison.
 */
#include "sync/settled_status.h"

#include <fmt/format.h>

#include <map>
#include <string>
#include <string_view>

#include "sync/deletion_retries.h"
#include "sync/local_deletions.h"
#include "sync/retry_policy.h"

namespace vx {
namespace {

std::string files(std::int64_t count) {
  return fmt::format("{} {}", count, count == 1 ? "file" : "files");
}

std::string changes(std::int64_t count) {
  return fmt::format("{} {}", count, count == 1 ? "change" : "changes");
}

// The cause a user can act on, most pressing first, when any row failed
// for it; otherwise the log tells.
std::string_view actionable_cause(const std::map<std::string, std::int64_t>& failures) {
  // The order of this list decides, not the counts: one storage_full row outranks nine that are
  // too large.
  for (const Failure failure : {Failure::StorageFull, Failure::TooLarge, Failure::Name}) {
    if (failures.contains(std::string(to_text(failure)))) {
      return describe(failure);
    }
  }
  return "see the log";
}

}  // namespace

EngineStatus settled_status(SyncEngine& engine) {
  switch (engine.last_reach()) {
    case SyncEngine::Reach::LoginRequired:
      return EngineStatus::login_required();
    case SyncEngine::Reach::Offline:
      return EngineStatus::offline();
    case SyncEngine::Reach::Reached:
      break;
  }
  if (const std::size_t held = refresh_held_deletions(engine); held > 0) {
    return EngineStatus::deletions_held(held);
  }
  const auto unsynced = engine.store.count_unsynced();
  auto failures = engine.store.failure_counts();
  const auto refused_names = engine.store.count_refused_names();
  // All three counts are needed before anything can be called synced, so a store that cannot be
  // read is reported instead of passing for idle.
  if (!unsynced || !failures || !refused_names) {
    return EngineStatus::error("the sync state cannot be read \u2014 see the log");
  }
  if (*refused_names > 0) {  // remote files whose names this system cannot hold
    (*failures)[std::string(to_text(Failure::Name))] += *refused_names;
  }
  const PendingDeletionCount deletions = count_pending_deletions(engine);
  // Unreadable files and refused deletions join the total but not the map, so on their own they
  // give "see the log". With 2 storage_full rows, 1 unreadable file and 1 refused deletion the
  // text starts "4 files could not be synced".
  std::int64_t not_synced =
      static_cast<std::int64_t>(engine.unreadable.count() + deletions.refused);
  for (const auto& [cause, count] : *failures) {
    not_synced += count;
  }
  if (not_synced > 0) {
    return EngineStatus::error(fmt::format("{} could not be synced \u2014 {}", files(not_synced),
                                           actionable_cause(*failures)));
  }
  // Deletions waiting to be made: refused ones, and those the deletion
  // window gathers.
  const auto deleting =
      static_cast<std::int64_t>(deletions.waiting + engine.deletion_window.size());
  // Unsynced rows are counted in here too: 3 rows and 2 deletions give "5 changes waiting".
  if (deleting > 0) {
    return EngineStatus::syncing(fmt::format("{} waiting", changes(*unsynced + deleting)));
  }
  if (*unsynced > 0) {
    return EngineStatus::syncing(fmt::format("{} waiting", files(*unsynced)));
  }
  return EngineStatus::idle();
}

EngineStatus folder_missing_status() {
  return EngineStatus::error("the sync folder is missing \u2014 see the log");
}

Task<void> report_settled_status(SyncEngine& engine, SettledReport when) {
  EngineStatus status = settled_status(engine);
  if (when == SettledReport::WhenChanged && engine.last_status_sent() == status) {
    co_return;
  }
  co_await engine.send_status(std::move(status));
}

}  // namespace vx
