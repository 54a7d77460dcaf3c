// Keeps the queued file logger running; destroying the guard writes every
// queued line, stops the writer thread and, if its sink is the installed
// one, uninstalls it.
#pragma once

#include <memory>

#include "log/queued_sink.h"

namespace vx::log {

class LogGuard {
 public:
  explicit LogGuard(std::shared_ptr<QueuedSink> sink) : sink_(std::move(sink)) {}
  ~LogGuard();

  LogGuard(LogGuard&&) noexcept = default;
  LogGuard& operator=(LogGuard&&) noexcept;
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;

 private:
  void release();

  std::shared_ptr<QueuedSink> sink_;  // null once moved from
};

}  // namespace vx::log
