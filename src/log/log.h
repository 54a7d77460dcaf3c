// The process-wide logger: structured records (level, target, message, named
// fields) passed through a fixed filter, formatted on the caller's thread and
// handed to the installed sink. Without a sink, records are dropped.
//
// Usage: log::info(log::kSync, "uploaded {}", path);
//        log::write(log::Level::Info, log::kApp, "", {{"sync_folder", dir}});
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_targets.h"

namespace vx::log {

enum class Level { Error, Warn, Info, Debug, Trace };

struct Field {
  std::string name;
  std::string value;
};

// Receives finished lines (no trailing newline).
// REQUIRES: safe to call from any thread; must not block on disk.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string line) = 0;
};

// True iff the fixed filter passes the record: "vellumox_sync" and the
// targets below it from info up, the HTTP library's target from warn up.
bool enabled(Level level, std::string_view target);

// One line in the log layout: RFC 3339 UTC time with microseconds, the level
// (right-aligned in five columns), "target:", the message, then name=value.
std::string format_line(std::chrono::system_clock::time_point time, Level level,
                        std::string_view target, std::string_view message,
                        const std::vector<Field>& fields);

// Installs the process-wide sink. Returns false, and changes nothing, when
// one is already installed.
bool install(std::shared_ptr<Sink> sink);
// Removes the installed sink (tests, and the end of an orderly shutdown).
void uninstall();
// Removes `sink` iff it is the installed one, so a logger never takes down
// one that another part of the process installed.
void uninstall(const Sink* sink);

void write(Level level, std::string_view target, std::string_view message,
           const std::vector<Field>& fields = {});

template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Error, target)) {
    write(Level::Error, target, fmt::format(f, std::forward<Args>(args)...));
  }
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Warn, target)) {
    write(Level::Warn, target, fmt::format(f, std::forward<Args>(args)...));
  }
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Info, target)) {
    write(Level::Info, target, fmt::format(f, std::forward<Args>(args)...));
  }
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
  if (enabled(Level::Debug, target)) {
    write(Level::Debug, target, fmt::format(f, std::forward<Args>(args)...));
  }
}

}  // namespace vx::log
