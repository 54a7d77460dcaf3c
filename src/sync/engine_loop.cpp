#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "log/log.h"
#include "platform/lossy_text.h"
#include "runtime/interval.h"
#include "sync/full_sync.h"
#include "sync/interrupted_transfers.h"
#include "sync/remote_poll.h"
#include "sync/select_ready.h"
#include "sync/sync_engine.h"
#include "sync/watcher_batches.h"

namespace vx {
namespace {

struct LoopEvent {
  enum class Kind { Shutdown, Command, CommandsClosed, Batch, BatchesClosed, Tick, Nothing };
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
    log::error(kSyncLog, "failed to create file watcher: {}", created.error());
    return nullptr;
  }
  auto watching = (*created)->watch_recursive(engine.sync_folder);
  if (!watching) {
    log::error(kSyncLog, "failed to watch {}: {}", platform::path_utf8_lossy(engine.sync_folder),
               watching.error());
    return nullptr;
  }
  return std::move(created).value();
}

class EngineLoop {
 public:
  EngineLoop(SyncEngine& engine, Receiver<EngineCommand> commands, Receiver<PathBatch> batches,
             CancellationToken shutdown)
      : engine_(engine),
        commands_(std::move(commands)),
        batches_(std::move(batches)),
        shutdown_(std::move(shutdown)),
        never_(engine.runtime),
        interval_(*engine.environment.poll_clock, *engine.environment.poll_sleeper,
                  std::chrono::seconds(std::max<std::uint64_t>(engine.poll_interval_secs, 1))) {}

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
  std::array<Task<LoopEvent>, 4> branches() {
    // Signed out, batches wait as while paused.
    const bool taking_batches =
        !engine_.paused && batches_open_ && engine_.has_usable_credentials();
    return {
        shutdown_signal(shutdown_),
        commands_open_ ? next_command(commands_) : never(never_),
        taking_batches ? next_batch(batches_) : never(never_),
        !engine_.paused ? next_tick(interval_) : never(never_),
    };
  }

  // When several branches are ready at once, the one looked at first is
  // chosen at random.
  std::array<Task<LoopEvent>, 4> shuffled(std::array<Task<LoopEvent>, 4> tasks) {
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
        log::info(kSyncLog, "shutdown signal received");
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
        if (engine_.paused) {
          co_return true;
        }
        const bool claimed = co_await engine_.claim_session();
        if (claimed) {
          co_await poll_remote(engine_);
        } else if (!engine_.signed_in()) {
          co_await engine_.report_login_required();  // e.g. a refresh the service refused
        }
        co_return true;
    }
    co_return true;
  }

  Task<bool> handle_command(EngineCommand command) {
    switch (command) {
      case EngineCommand::SyncNow:
        log::info(kSyncLog, "manual sync requested");
        co_await sync_if_signed_in(engine_);
        co_return true;
      case EngineCommand::Pause:
        engine_.paused = true;
        co_await engine_.send_status(EngineStatus::paused());
        co_return true;
      case EngineCommand::Resume:
        engine_.paused = false;
        co_await engine_.send_status(EngineStatus::idle());
        co_return true;
      case EngineCommand::Shutdown:
        log::info(kSyncLog, "shutdown command received");
        co_return false;
    }
    co_return true;
  }

  Task<void> handle_batch(PathBatch batch) {
    co_await handle_path_batch(engine_, std::move(batch));
    co_await engine_.send_status(EngineStatus::idle());
  }

  SyncEngine& engine_;
  Receiver<EngineCommand> commands_;
  Receiver<PathBatch> batches_;
  CancellationToken shutdown_;
  CancellationToken never_;
  Interval interval_;
  bool commands_open_ = true;
  bool batches_open_ = true;
  std::deque<PathBatch> held_batches_;
};

}  // namespace

Task<void> SyncEngine::run(RuntimeHandle runtime_handle, EngineInputs inputs,
                           EngineEnvironment env) {
  SyncEngine engine(runtime_handle, inputs.config, std::move(inputs.store),
                    std::move(inputs.status), inputs.cloud_filter, std::move(env));
  log::info(kSyncLog, "sync engine started \u2014 watching {} (cloud_filter={})",
            platform::path_utf8_lossy(engine.sync_folder), engine.cloud_filter);
  resume_interrupted_transfers(engine);

  auto [batch_sender, batch_receiver] = make_channel<PathBatch>(runtime_handle, kPathBatchCapacity);
  auto watcher = start_watcher(engine, batch_sender);

  co_await sync_if_signed_in(engine);

  EngineLoop loop(engine, std::move(inputs.commands), std::move(batch_receiver),
                  std::move(inputs.shutdown));
  co_await loop.run();

  log::info(kSyncLog, "sync engine stopped");
  watcher.reset();
}

}  // namespace vx
