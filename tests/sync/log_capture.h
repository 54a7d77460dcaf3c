// Collects the log lines written while it lives, for assertions on exact
// messages.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.h"

namespace vx::testing {

// The log target the matchers below look for; lines logged under another target are never counted.
inline constexpr std::string_view kEngineTarget = "vellumox_sync::sync";

class LogCapture {
 public:
  // The collector takes in each line written from here until the destructor uninstalls it.
  LogCapture() : sink_(std::make_shared<Collector>()) { log::install(sink_); }
  ~LogCapture() { log::uninstall(sink_.get()); }
  // A copy would share the sink, and whichever went first would uninstall it for both.
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy made under the lock, so the matchers can walk it while other threads go on
  // logging.
  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
  }

  // Lines of the engine at `level` ("WARN", "INFO", ...) whose message is
  // exactly `message`.
  int count(std::string_view level, std::string_view message) const {
    // For "WARN" and "disk full" this is "WARN vellumox_sync::sync: disk full"; whatever the
    // logger puts before the level is ignored.
    const std::string tail =
        std::string(level) + " " + std::string(kEngineTarget) + ": " + std::string(message);
    int found = 0;
    for (const auto& line : lines()) {
      // The size test comes first: with a shorter line the unsigned subtraction would wrap and
      // compare would throw.
      if (line.size() >= tail.size() &&
          line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
        ++found;
      }
    }
    return found;
  }
  bool has(std::string_view level, std::string_view message) const {
    return count(level, message) > 0;
  }
  // Lines of `level` from the engine, whatever the message.
  int count_level(std::string_view level) const {
    const std::string marker = std::string(level) + " " + std::string(kEngineTarget) + ": ";
    int found = 0;
    for (const auto& line : lines()) {
      found += line.find(marker) != std::string::npos ? 1 : 0;
    }
    return found;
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
