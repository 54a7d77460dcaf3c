// Collects the log lines written while it lives, installed as the process's
// sink, so tests can check what the user's log would say: lines holding some
// text, or lines of a level and target with an exact message.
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
  // `target` is the one the forms below that name none look at. Takes the
  // place of any sink installed before: a test's checks need every line.
  explicit LogCapture(std::string_view target = log::kApp)
      : target_(target), sink_(std::make_shared<Collector>()) {
    log::uninstall();
    log::install(sink_);
  }
  ~LogCapture() { log::uninstall(sink_.get()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
  }

  // Lines that contain `text`.
  std::vector<std::string> matching(std::string_view text) const {
    auto found = lines();
    std::erase_if(found,
                  [&](const std::string& line) { return line.find(text) == std::string::npos; });
    return found;
  }
  int count(std::string_view text) const { return static_cast<int>(matching(text).size()); }

  // Lines of `level` ("ERROR", "WARN", "INFO", ...) and `target` whose
  // message is exactly `message`.
  int count(std::string_view level, std::string_view target, std::string_view message) const {
    const std::string tail = marker(level, target) + std::string(message);
    const auto all = lines();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
      if (line.size() < tail.size()) {
        return false;
      }
      const auto at = line.size() - tail.size();
      return line.compare(at, tail.size(), tail) == 0 && (at == 0 || line[at - 1] == ' ');
    }));
  }
  bool has(std::string_view level, std::string_view target, std::string_view message) const {
    return count(level, target, message) > 0;
  }
  int count(std::string_view level, std::string_view message) const {
    return count(level, target_, message);
  }
  bool has(std::string_view level, std::string_view message) const {
    return has(level, target_, message);
  }

  // Lines of `level` from this capture's target, whatever the message.
  int count_level(std::string_view level) const { return count(marker(level, target_)); }

  // Every line, one per line, for failure messages.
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

  static std::string marker(std::string_view level, std::string_view target) {
    return std::string(level) + " " + std::string(target) + ": ";
  }

  std::string target_;
  std::shared_ptr<Collector> sink_;
};

}  // namespace vx::testing
