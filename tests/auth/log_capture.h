// Collects the log lines written while it lives (installed as the process's
// sink), so tests can check what the user's log would say.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "log/log.h"

namespace vx::testing {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<Sink>()) { log::install(sink_); }
  ~LogCapture() { log::uninstall(sink_.get()); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->lines;
  }

  // Number of lines that contain `text`.
  int count(const std::string& text) const {
    const auto all = lines();
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    }));
  }

  // Every line joined, for failure messages.
  std::string dump() const {
    std::string out;
    for (const auto& line : lines()) {
      out += line + "\n";
    }
    return out;
  }

 private:
  struct Sink : log::Sink {
    void write(std::string line) override {
      std::lock_guard lock(mutex);
      lines.push_back(std::move(line));
    }
    mutable std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace vx::testing
