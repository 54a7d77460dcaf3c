// FileWatcher: a debounced, recursive watch on a folder tree. It collects the
// operating system's change notifications per path and hands them to one
// handler once each path has been quiet for a while, so that a file being
// written is looked at once, after the writer is done.
//
// Usage:
//   VX_TRY_ASSIGN(auto watcher, create_file_watcher(handler));
//   VX_TRY(watcher->watch_recursive(sync_folder));
//   ...                       // deliveries arrive on the watcher's thread
//   watcher.reset();          // stops; see ~FileWatcher
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "error/result.h"

namespace vx {

// One handler call. A delivery holds either changes (paths and/or overflow)
// or errors, never both, so a caller may drop an error delivery whole
// without losing a change; a lost root comes in a delivery of its own.
struct FileWatchDelivery {
  // Distinct absolute paths below a watched folder that were created,
  // written, deleted, or moved away or into place, in no particular order.
  // A path may name a folder, or something that no longer exists. Each path
  // appears at most once per delivery; a path that changes again after its
  // delivery is delivered again later.
  std::vector<std::filesystem::path> paths;

  // True iff the operating system dropped notifications (its queue
  // overflowed): changes may be missing from `paths`, and only a full rescan
  // of the tree finds them. The watcher keeps watching the whole tree,
  // including folders created while notifications were lost.
  bool overflow = false;

  // Failures of the watcher while it runs, as text (e.g. a folder created
  // later that could not be watched: later changes inside it go unreported
  // until the tree is rescanned). Each is also logged as a warning.
  std::vector<std::string> errors;

  // True iff a folder given to watch_recursive was itself moved or deleted.
  // The watcher stops following it: changes still pending for it are
  // dropped (their paths would name its old location), and nothing below it
  // is reported any more.
  bool root_lost = false;
};

// Called for every delivery, on the watcher's delivery thread, one call at a
// time, in the order the deliveries became due. The handler may block (for
// instance while a bounded channel is full): notifications keep being
// collected meanwhile and nothing is lost, they arrive in later deliveries.
// `stopping` is requested when the watcher is being destroyed; a handler that
// waits must also watch it and return: check it between bounded waits (a
// condition_variable_any wait on the token can hang at the stop with MinGW's
// libstdc++).
// REQUIRES: does not destroy the watcher that calls it.
using FileWatchHandler = std::function<void(FileWatchDelivery delivery, std::stop_token stopping)>;

struct FileWatcherOptions {
  // A path is delivered once no notification for it has arrived for this
  // long.
  std::chrono::milliseconds quiet_period{2000};
  // How often the watcher looks for paths that have become quiet.
  std::chrono::milliseconds check_interval{500};
  // The clock the quiet period is measured on; empty means the system's.
  std::shared_ptr<const Clock> clock;
  // Windows: how many bytes of notifications the system holds for a watched
  // folder between two reads; a burst beyond that arrives as an overflow.
  // (Linux's queue is the kernel's own.)
  std::uint32_t notification_buffer_bytes = 64 * 1024;
};

// A running watcher. It owns two threads: the reader of the operating
// system's notifications and the delivery thread (the quiet-period timer that
// calls the handler).
class FileWatcher {
 public:
  // Stops the watcher: no handler call starts afterwards, `stopping` is
  // requested for a call in progress and the destructor waits for that call
  // to return. Changes not yet delivered are dropped. Never waits on the
  // operating system's notification queue.
  virtual ~FileWatcher() = default;

  // Watches `folder` and every folder below it, including folders created or
  // moved in later. When a folder appears later, everything already inside
  // it is delivered too, so files written before its watch was in place are
  // not missed. Symbolic links below `folder` are never followed (`folder`
  // itself may be one). Folders that cannot be read are skipped.
  // Returns the operating system's error text when `folder` is missing, is
  // not a folder, or the tree cannot be watched (e.g. the limit on watches is
  // reached); nothing is watched then.
  // May be called from any thread, for more than one folder.
  [[nodiscard]] virtual Result<void, std::string> watch_recursive(
      const std::filesystem::path& folder) = 0;
};

// Creates a watcher that watches nothing yet. Fails, with the operating
// system's error text, when the notification facility cannot be set up (e.g.
// the per-user limit on notification instances or open files is reached).
// REQUIRES: `handler` is non-empty; options' durations are positive.
[[nodiscard]] Result<std::unique_ptr<FileWatcher>, std::string> create_file_watcher(
    FileWatchHandler handler, FileWatcherOptions options = {});

}  // namespace vx
