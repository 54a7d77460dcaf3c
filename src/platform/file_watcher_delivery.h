// DeliveryLoop: the OS-free half of every FileWatcher. The reader of the
// operating system's notifications reports into it from any thread; its own
// delivery thread checks the debouncer every check interval and calls the
// handler with what has become quiet.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

#include "platform/file_watcher.h"
#include "platform/file_watcher_debouncer.h"

namespace vx::file_watcher {

class DeliveryLoop {
 public:
  // Starts the delivery thread.
  DeliveryLoop(FileWatchHandler handler, FileWatcherOptions options);
  // Stops, see stop().
  ~DeliveryLoop();
  DeliveryLoop(const DeliveryLoop&) = delete;
  DeliveryLoop& operator=(const DeliveryLoop&) = delete;

  // Requests the stop (the token handed to a running handler call included)
  // and waits for the delivery thread. Notes made afterwards are dropped
  // with the loop. Idempotent.
  void stop();
  std::stop_token stop_token() const { return stop_.get_token(); }

  // Any thread.
  void changed(const std::filesystem::path& path);
  void overflowed();
  void failed(std::string error);
  void root_lost(const std::filesystem::path& root);

  // Paths noted but not yet delivered.
  std::size_t pending_paths() const;

 private:
  void deliver_when_quiet();
  void call_handler(FileWatchDelivery delivery);
  TimePoint now() const;

  FileWatchHandler handler_;
  FileWatcherOptions options_;
  std::stop_source stop_;
  mutable std::mutex pending_mutex_;
  // A plain condition variable checking stop_ rather than a wait on its
  // token: that wait's stop callback can hang at the stop with MinGW's
  // libstdc++.
  std::condition_variable delivery_wakeup_;
  Debouncer debouncer_;  // guarded by pending_mutex_
  std::thread delivery_;
};

}  // namespace vx::file_watcher
