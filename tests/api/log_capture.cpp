/*
 * Records log lines in a mutex-guarded sink that takes the place of whatever was installed, from
 * construction until destruction.
 */
#include "log_capture.h"

namespace vx::testing {

struct LogCapture::Sink : log::Sink {
  void write(std::string line) override {
    std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) {
  log::uninstall();
  log::install(sink_);
}

LogCapture::~LogCapture() {
  log::uninstall();
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(sink_->mutex);
  return sink_->lines;
}

std::vector<std::string> LogCapture::matching(const std::string& text) const {
  std::vector<std::string> out;
  // lines() returns a copy, so strings can be moved out of it without emptying the sink's own
  // record.
  for (auto& line : lines()) {
    if (line.find(text) != std::string::npos) {
      out.push_back(std::move(line));
    }
  }
  return out;
}

}  // namespace vx::testing
