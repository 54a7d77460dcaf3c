/*
 * Shuts a held sink down once, on destruction or before move assignment replaces it.
 */
#include "log/log_guard.h"

namespace vx::log {

LogGuard::~LogGuard() {
  release();
}

LogGuard& LogGuard::operator=(LogGuard&& other) noexcept {
  if (this != &other) {
    release();
    sink_ = std::move(other.sink_);
  }
  return *this;
}

void LogGuard::release() {
  if (sink_) {
    // Uninstalled before stopping, so later records no longer find this sink.
    uninstall(sink_.get());
    sink_->stop();
    sink_.reset();
  }
}

}  // namespace vx::log
