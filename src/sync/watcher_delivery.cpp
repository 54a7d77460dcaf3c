#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "log/log.h"
#include "sync/ignore_rule.h"
#include "sync/watcher_batches.h"

namespace vx {
namespace {

// How often a delivery waiting for its send looks at the watcher's stop.
constexpr auto kStopCheck = std::chrono::milliseconds(50);

// The rendezvous between the watcher's thread and the send it waits for.
struct SendWait {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;

  void finish() {
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    ended.notify_all();
  }
};

// Ends the wait however the send ends: queued, refused, or dropped with the
// runtime.
struct FinishOnExit {
  std::shared_ptr<SendWait> wait;
  ~FinishOnExit() { wait->finish(); }
};

Task<void> send_batch(Sender<PathBatch> batches, PathBatch batch, std::shared_ptr<SendWait> wait) {
  FinishOnExit on_exit{std::move(wait)};
  co_await batches.send(std::move(batch));
}

// An ignored name may still be a folder whose files are synced
// (".notes/a.txt" is): once such a path is gone, the engine looks for rows
// below it. Inside the trash nothing is synced.
bool gone_below_synced_folder(const std::filesystem::path& path) {
  if (folder_is_ignored(path.parent_path())) {
    return false;
  }
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

}  // namespace

void on_watcher_delivery(FileWatchDelivery delivery, std::stop_token stopping,
                         const RuntimeHandle& runtime, const Sender<PathBatch>& batches) {
  if (!delivery.errors.empty()) {
    return;
  }
  std::set<std::filesystem::path> distinct;
  for (auto& path : delivery.paths) {
    if (!should_ignore(path) || gone_below_synced_folder(path)) {
      distinct.insert(std::move(path));
    }
  }
  if (distinct.empty() && !delivery.overflow && !delivery.root_lost) {
    return;
  }
  if (delivery.overflow) {
    log::warn(log::kSync,
              "file watcher lost change notifications \u2014 a full sync pass will follow");
  }
  PathBatch batch{{distinct.begin(), distinct.end()}, delivery.overflow, delivery.root_lost};
  // The send waits on the runtime for room in the channel; this thread waits
  // for the send, or for the watcher to stop (the send then ends when the
  // engine's end of the channel goes).
  auto wait = std::make_shared<SendWait>();
  runtime.spawn(send_batch(batches, std::move(batch), wait));
  // The stop is polled: a condition_variable_any waiting on the token can
  // hang at the stop with MinGW's libstdc++ (its stop-callback handshake).
  std::unique_lock lock(wait->mutex);
  while (!wait->ended.wait_for(lock, kStopCheck, [&] { return wait->done; })) {
    if (stopping.stop_requested()) {
      return;
    }
  }
}

}  // namespace vx
