// Collects the log lines written while it lives.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"

namespace vx::testing {

// Hooks a collecting sink into the log for the object's lifetime and lets a test query what
// arrived. The log calls write, which appends under the collector's mutex; lines() copies the list
// under that same mutex. count and dump work on such a copy, so they hold no lock while they
// compare or join.
class LogLines {
 public:
  LogLines() : sink_(std::make_shared<Collector>()) { log::install(sink_); }
  // Runs before sink_ is released, so the pointer still names a live collector.
  ~LogLines() { log::uninstall(sink_.get()); }
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // Lines ending in "{level} {target}: {message}", e.g. ("WARN",
  // "vellumox_sync::tray", "failed to send sync command: channel closed").
  int count(std::string_view level, std::string_view target, std::string_view message) const {
    const std::string tail =
        std::string(level) + " " + std::string(target) + ": " + std::string(message);
    int found = 0;
    for (const auto& line : lines()) {
      // Only the end is compared, so whatever precedes the level is ignored.
      found += line.ends_with(tail) ? 1 : 0;
    }
    return found;
  }

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
  }

  std::string dump() const {
    std::string all;
    for (const auto& line : lines()) {
      all += line + "\n";
    }
    return all;
  }

 private:
  struct Collector : log::Sink {
    void write(std::string line) override {
      std::lock_guard lock(mutex);
      lines.push_back(std::move(line));
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Collector> sink_;
};

}  // namespace vx::testing
