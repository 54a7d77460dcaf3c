/*
 * Moves local deletions through the engine's window in two stages. Noting settles what it can from
 * the rows alone and adds the remaining keys; applying takes the window out, polls if needed,
 * looks the rows up again and hands them to the mass-delete guard. Row lookups run on file_work.
 */
#include "sync/windowed_deletions.h"

#include <chrono>
#include <iterator>
#include <utility>

#include "log/log.h"
#include "sync/fresh_poll.h"
#include "sync/full_sync.h"
#include "sync/local_deletions.h"

namespace vx {

Task<void> note_gone_paths(SyncEngine& engine, std::vector<std::string> keys,
                           std::unordered_set<std::string> reappeared) {
  // Only deletions on the service wait; forgetting a row or fetching a
  // version again keeps everything the user has.
  auto with_rows = co_await engine.file_work.run([&engine, &keys] {
    std::vector<std::string> found;
    for (const auto& key : keys) {
      // One gone folder can yield many keys here, since the rows below it count too.
      for (auto& row : settle_locally(engine, rows_gone_at(engine, key))) {
        found.push_back(std::move(row.relative_path));
      }
    }
    return found;
  });
  // With a window already open, a batch without gone rows is still added: its reappeared contents
  // may match a deletion noted earlier.
  if (with_rows.empty() && engine.deletion_window.size() == 0) {
    co_return;  // new files alone open no window, and need no count
  }
  const auto rows = engine.store.count_rows();
  engine.deletion_window.add(with_rows, reappeared, engine.environment.poll_clock->now(),
                             rows ? *rows : 0);
}

Task<void> apply_deletion_window(SyncEngine& engine) {
  // From here the keys are held only in this coroutine, so a path that does not apply them must
  // restore them.
  auto window = engine.deletion_window.take();
  if (window.keys.empty()) {
    co_return;
  }
  const bool fresh = co_await poll_if_stale(engine);
  if (!fresh) {
    const auto retry = std::chrono::seconds(engine.poll_interval_secs);
    engine.deletion_window.restore(std::move(window), engine.environment.poll_clock->now() + retry);
    co_return;
  }
  auto gone = co_await engine.file_work.run([&engine, &window] {
    std::vector<SyncStateRecord> rows;
    for (const auto& key : window.keys) {
      // Looked up again because the keys were gathered earlier, and files or rows may have changed
      // since.
      auto found = rows_gone_at(engine, key);
      rows.insert(rows.end(), std::make_move_iterator(found.begin()),
                  std::make_move_iterator(found.end()));
    }
    return rows;
  });
  const bool deferred = co_await apply_local_deletions(engine, std::move(gone), window.reappeared,
                                                       Guard::HoldOrDefer, window.rows_at_start);
  if (deferred && engine.has_usable_credentials()) {
    log::info(log::kSync, "many files vanished at once \u2014 a full sync pass looks for renames");
    co_await full_sync(engine);
  }
}

}  // namespace vx
