#include "sync/engine_loop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "log/log.h"
#include "runtime/interval.h"
#include "runtime/select_ready.h"
#include "sync/deletion_retries.h"
#include "sync/full_sync.h"
#include "sync/interrupted_transfers.h"
#include "sync/local_deletions.h"
#include "sync/remote_poll.h"
#include "sync/retry_policy.h"
#include "sync/settled_status.h"
#include "sync/sync_engine.h"
#include "sync/watcher_batches.h"
#include "sync/windowed_deletions.h"
#include "text/path_text.h"

namespace vx {
namespace {

struct LoopEvent {
  enum class Kind {
    Shutdown,
    Command,
    CommandsClosed,
    Batch,
    BatchesClosed,
    Tick,
    DeletionsDue,
    Nothing
  };
  Kind kind = Kind::Shutdown;
  EngineCommand command = EngineCommand::SyncNow;
  PathBatch batch = {};

  static LoopEvent of(Kind kind) { return {kind, EngineCommand::SyncNow, {}}; }
};

Task<LoopEvent> shutdown_signal(CancellationToken token) {
  co_await token.wait();
  co_return LoopEvent::of(LoopEvent::Kind::Shutdown);
}

Task<LoopEvent> next_command(Receiver<EngineCommand>& commands) {
  auto command = co_await commands.receive();
  if (!command) {
    co_return LoopEvent::of(LoopEvent::Kind::CommandsClosed);
  }
  co_return LoopEvent{LoopEvent::Kind::Command, *command, {}};
}

Task<LoopEvent> next_batch(Receiver<PathBatch>& batches) {
  auto batch = co_await batches.receive();
  if (!batch) {
    co_return LoopEvent::of(LoopEvent::Kind::BatchesClosed);
  }
  co_return LoopEvent{LoopEvent::Kind::Batch, EngineCommand::SyncNow, std::move(*batch)};
}

Task<LoopEvent> next_tick(Interval& interval) {
  co_await interval.tick();
  co_return LoopEvent::of(LoopEvent::Kind::Tick);
}

Task<LoopEvent> deletions_due(SyncEngine& engine, Clock::TimePoint due) {
  co_await engine.environment.poll_sleeper->sleep_until(*engine.environment.poll_clock, due);
  co_return LoopEvent::of(LoopEvent::Kind::DeletionsDue);
}

// Stands in for a branch that is switched off: it only ends by cancellation.
Task<LoopEvent> never(CancellationToken never_cancelled) {
  co_await never_cancelled.wait();
  co_return LoopEvent::of(LoopEvent::Kind::Nothing);
}

// A full pass iff the session may sync this folder; signed out, nothing is
// sent anywhere and the tray learns that a sign-in is needed.
Task<void> sync_if_signed_in(SyncEngine& engine) {
  // Named first: GCC 12 miscompiles a co_await in an if-else condition.
  const bool claimed = co_await engine.claim_session();
  if (claimed) {
    co_await full_sync(engine);
  } else if (!engine.signed_in()) {
    co_await engine.report_login_required();
  }
}

std::unique_ptr<FileWatcher> start_watcher(SyncEngine& engine, const Sender<PathBatch>& batches) {
  auto created = engine.environment.create_watcher(
      [runtime = engine.runtime, batches](FileWatchDelivery delivery, std::stop_token stopping) {
        on_watcher_delivery(std::move(delivery), std::move(stopping), runtime, batches);
      },
      engine.environment.watcher_options);
  if (!created) {
    log::error(log::kSync, "failed to create file watcher: {}", created.error());
    return nullptr;
  }
  auto watching = (*created)->watch_recursive(engine.sync_folder);
  if (!watching) {
    log::error(log::kSync, "failed to watch {}: {}", path_utf8_lossy(engine.sync_folder),
               watching.error());
    return nullptr;
  }
  return std::move(created).value();
}

class EngineLoop {
 public:
  EngineLoop(SyncEngine& engine, Receiver<EngineCommand> commands, Sender<PathBatch> batch_sender,
             Receiver<PathBatch> batches, CancellationToken shutdown)
      : engine_(engine),
        commands_(std::move(commands)),
        batch_sender_(std::move(batch_sender)),
        batches_(std::move(batches)),
        shutdown_(std::move(shutdown)),
        never_(engine.runtime),
        interval_(*engine.environment.poll_clock, *engine.environment.poll_sleeper,
                  std::chrono::seconds(std::max<std::uint64_t>(engine.poll_interval_secs, 1))) {}

  // Watches the folder and runs the initial pass, or reports why not. The
  // pass is for a session the engine started with: a sign-in that ended
  // during the start's walks of the whole tree sends its own SyncNow, and
  // a pass here as well would go over the whole folder twice.
  Task<void> start(bool signed_in_at_start) {
    folder_present_ = engine_.sync_folder_present();
    if (folder_present_) {
      watcher_ = start_watcher(engine_, batch_sender_);
    } else {
      log_folder_missing();
    }
    // A missing folder is never claimed for an account: a switch would
    // set files aside in it.
    if (folder_present_ && signed_in_at_start) {
      co_await sync_if_signed_in(engine_);
    } else if (!engine_.signed_in()) {
      co_await engine_.report_login_required();
    } else if (!folder_present_) {
      co_await engine_.send_status(folder_missing_status());
    }
  }

  // Drops the watcher (its threads end).
  void stop() { watcher_.reset(); }

  Task<void> run() {
    for (;;) {
      if (!engine_.paused && !held_batches_.empty() && engine_.has_usable_credentials()) {
        PathBatch batch = std::move(held_batches_.front());
        held_batches_.pop_front();
        co_await handle_batch(std::move(batch));
        continue;
      }
      auto ready = co_await select_ready(shuffled(branches()));
      for (auto& event : ready) {
        if (event && !co_await handle(std::move(*event))) {
          co_return;
        }
      }
    }
  }

 private:
  static constexpr std::size_t kBranches = 5;

  std::array<Task<LoopEvent>, kBranches> branches() {
    // Signed out, batches and deletions wait as while paused.
    const bool acting = !engine_.paused && engine_.has_usable_credentials();
    const auto deletions = engine_.deletion_window.due_at();
    return {
        shutdown_signal(shutdown_),
        commands_open_ ? next_command(commands_) : never(never_),
        acting && batches_open_ ? next_batch(batches_) : never(never_),
        !engine_.paused ? next_tick(interval_) : never(never_),
        acting && deletions && folder_present_ ? deletions_due(engine_, *deletions) : never(never_),
    };
  }

  // When several branches are ready at once, the one looked at first is
  // chosen at random.
  std::array<Task<LoopEvent>, kBranches> shuffled(std::array<Task<LoopEvent>, kBranches> tasks) {
    for (std::size_t i = tasks.size() - 1; i > 0; --i) {
      const std::size_t j = engine_.environment.random->next_u64() % (i + 1);
      std::swap(tasks[i], tasks[j]);
    }
    return tasks;
  }

  // false: the engine stops.
  Task<bool> handle(LoopEvent event) {
    switch (event.kind) {
      case LoopEvent::Kind::Shutdown:
        // A token wait that lost the race may end without error although
        // the token is not cancelled; only the token itself tells.
        if (!shutdown_.is_cancelled()) {
          co_return true;
        }
        log::info(log::kSync, "shutdown signal received");
        co_return false;
      case LoopEvent::Kind::Nothing:
        co_return true;
      case LoopEvent::Kind::Command:
        co_return co_await handle_command(event.command);
      case LoopEvent::Kind::CommandsClosed:
        commands_open_ = false;
        co_return true;
      case LoopEvent::Kind::Batch:
        if (engine_.paused || !engine_.has_usable_credentials()) {
          // Taken in the same instant as a Pause or a sign-out: it waits for
          // Resume or the next sign-in.
          held_batches_.push_back(std::move(event.batch));
        } else {
          co_await handle_batch(std::move(event.batch));
        }
        co_return true;
      case LoopEvent::Kind::BatchesClosed:
        batches_open_ = false;
        co_return true;
      case LoopEvent::Kind::Tick:
        if (!engine_.paused) {
          co_await handle_tick();
        }
        co_return true;
      case LoopEvent::Kind::DeletionsDue:
        co_await handle_deletions_due();
        co_return true;
    }
    co_return true;
  }

  // A poll, then (without Cloud Files, whose placeholders fetch on demand)
  // the transfers it left, so that remote changes arrive by themselves.
  // Also where a missing sync folder is noticed, and its return.
  Task<void> handle_tick() {
    // Awaited apart from the test: GCC 12 miscompiles a void coroutine that
    // returns from inside `if (co_await ...)`.
    const bool present = co_await folder_still_present();
    if (!present) {
      co_return;
    }
    const bool claimed = co_await engine_.claim_session();
    if (!claimed) {
      if (!engine_.signed_in()) {
        co_await engine_.report_login_required();  // e.g. a refresh the service refused
      }
      co_return;
    }
    const bool polled = co_await poll_remote(engine_);
    if (!engine_.cloud_filter && !engine_.stopping.is_cancelled() &&
        engine_.sync_folder_present()) {
      co_await process_pending(engine_, polled ? PendingScope::All : PendingScope::DownloadsOnly);
    }
    if (polled) {
      co_await retry_pending_deletions(engine_);
    }
    co_await report_settled_status(engine_, SettledReport::WhenChanged);
  }

  // The local deletions gathered since the window opened, once it is quiet.
  Task<void> handle_deletions_due() {
    if (engine_.paused) {
      co_return;  // the branch is not armed again until Resume
    }
    bool may_act = engine_.sync_folder_present();
    if (may_act) {
      may_act = co_await engine_.claim_session();
    }
    if (!may_act) {
      // Tried again a poll interval later: the tick notices a missing
      // folder, and a sign-in ended meanwhile stops the branch by itself.
      engine_.deletion_window.restore(
          engine_.deletion_window.take(),
          engine_.environment.poll_clock->now() + std::chrono::seconds(engine_.poll_interval_secs));
      co_return;
    }
    co_await apply_deletion_window(engine_);
    co_await report_settled_status(engine_, SettledReport::WhenChanged);
  }

  // False while the folder is missing. A folder that is back is watched
  // again and gets a full pass.
  Task<bool> folder_still_present() {
    const bool present = engine_.sync_folder_present();
    if (present == folder_present_) {
      co_return present;
    }
    if (!present) {
      co_await lose_folder();
      co_return false;
    }
    folder_present_ = true;
    log::info(log::kSync, "sync folder is back: {}", path_utf8_lossy(engine_.sync_folder));
    watcher_ = start_watcher(engine_, batch_sender_);
    co_await sync_if_signed_in(engine_);
    co_return false;  // the pass has done the tick's work
  }

  // Live handling stops: whatever the watcher reports now may name the
  // folder's old location.
  Task<void> lose_folder() {
    folder_present_ = false;
    watcher_.reset();
    log_folder_missing();
    co_await engine_.send_status(folder_missing_status());
  }

  void log_folder_missing() {
    log::error(log::kSync,
               "sync folder {} is missing or is not the folder this device synced \u2014 "
               "syncing is stopped until it is back",
               path_utf8_lossy(engine_.sync_folder));
  }

  Task<bool> handle_command(EngineCommand command) {
    switch (command) {
      case EngineCommand::SyncNow:
        log::info(log::kSync, "manual sync requested");
        end_all_waits(engine_);
        if (const bool was_present = folder_present_, present = co_await folder_still_present();
            present) {
          co_await sync_if_signed_in(engine_);
        } else if (!was_present && !folder_present_) {
          co_await engine_.send_status(folder_missing_status());  // still missing
        }
        co_return true;
      case EngineCommand::ConfirmDeletions:
        log::info(log::kSync, "held deletions confirmed");
        end_all_waits(engine_);
        if (const bool present = co_await folder_still_present(); present) {
          const bool claimed = co_await engine_.claim_session();
          if (claimed) {
            co_await confirm_held_deletions(engine_);
            co_await full_sync(engine_);
          } else if (!engine_.signed_in()) {
            co_await engine_.report_login_required();
          }
        }
        co_return true;
      case EngineCommand::Pause:
        engine_.paused = true;
        co_await engine_.send_status(EngineStatus::paused());
        co_return true;
      case EngineCommand::Resume:
        engine_.paused = false;
        engine_.forget_last_poll();  // queued batches meet what changed meanwhile
        // Not simply "All files synced": rows may wait or have failed.
        co_await report_settled_status(engine_, SettledReport::Always);
        co_return true;
      case EngineCommand::Shutdown:
        log::info(log::kSync, "shutdown command received");
        co_return false;
    }
    co_return true;
  }

  Task<void> handle_batch(PathBatch batch) {
    if (batch.root_lost && folder_present_) {
      co_await lose_folder();
      co_return;
    }
    if (!folder_present_) {
      co_return;  // the full pass once the folder is back finds every change
    }
    co_await handle_path_batch(engine_, std::move(batch));
    co_await report_settled_status(engine_, SettledReport::Always);
  }

  SyncEngine& engine_;
  Receiver<EngineCommand> commands_;
  Sender<PathBatch> batch_sender_;  // for a watcher started again
  Receiver<PathBatch> batches_;
  CancellationToken shutdown_;
  CancellationToken never_;
  Interval interval_;
  bool commands_open_ = true;
  bool batches_open_ = true;
  std::deque<PathBatch> held_batches_;
  std::unique_ptr<FileWatcher> watcher_;
  bool folder_present_ = false;
};

}  // namespace

Task<void> run_sync_engine(RuntimeHandle runtime_handle, EngineInputs inputs,
                           EngineEnvironment env) {
  SyncEngine engine(runtime_handle, inputs.config, std::move(inputs.store),
                    std::move(inputs.status), inputs.cloud_filter, std::move(env));
  engine.stopping = inputs.shutdown;
  log::info(log::kSync, "sync engine started \u2014 watching {} (cloud_filter={})",
            path_utf8_lossy(engine.sync_folder), engine.cloud_filter);
  const bool signed_in_at_start = engine.signed_in();
  resume_interrupted_transfers(engine);
  end_all_waits(engine);  // a start tries every file again at once

  auto [batch_sender, batch_receiver] = make_channel<PathBatch>(runtime_handle, kPathBatchCapacity);
  EngineLoop loop(engine, std::move(inputs.commands), std::move(batch_sender),
                  std::move(batch_receiver), std::move(inputs.shutdown));
  co_await loop.start(signed_in_at_start);
  co_await loop.run();

  log::info(log::kSync, "sync engine stopped");
  loop.stop();
}

}  // namespace vx
