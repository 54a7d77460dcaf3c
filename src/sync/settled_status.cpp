#include "sync/settled_status.h"

#include <fmt/format.h>

#include "sync/local_deletions.h"

namespace vx {
namespace {

std::string files(std::int64_t count) {
  return fmt::format("{} {}", count, count == 1 ? "file" : "files");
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
  const auto failing = engine.store.count_failing();
  if (!unsynced || !failing) {
    return EngineStatus::error("the sync state cannot be read \u2014 see the log");
  }
  const auto not_synced = *failing + static_cast<std::int64_t>(engine.unreadable.count());
  if (not_synced > 0) {
    return EngineStatus::error(
        fmt::format("{} could not be synced \u2014 see the log", files(not_synced)));
  }
  const auto waiting = *unsynced + static_cast<std::int64_t>(engine.deletion_window.size());
  if (waiting > 0) {
    return EngineStatus::syncing(fmt::format("{} waiting", files(waiting)));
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
