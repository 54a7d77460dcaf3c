// Collects the log lines written while it lives, for assertions on exact
// messages.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"

namespace vx::testing {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Collector>()) { log::install(sink_); }
  ~LogCapture() { log::uninstall(sink_.get()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
  }

  // Lines of `level` ("ERROR", "WARN", "INFO") and `target` whose message
  // is exactly `message`.
  int count(std::string_view level, std::string_view target, std::string_view message) const {
    const std::string tail =
        std::string(level) + " " + std::string(target) + ": " + std::string(message);
    int found = 0;
    for (const auto& line : lines()) {
      const auto at = line.size() >= tail.size() ? line.size() - tail.size() : 0;
      found += line.size() >= tail.size() && line.compare(at, tail.size(), tail) == 0 &&
                       (at == 0 || line[at - 1] == ' ')
                   ? 1
                   : 0;
    }
    return found;
  }
  bool has(std::string_view level, std::string_view target, std::string_view message) const {
    return count(level, target, message) > 0;
  }

  // The messages of every line, in order, for readable failure output.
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
